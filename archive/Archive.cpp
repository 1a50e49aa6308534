#include "archive/Archive.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <atomic>
#include <cmath>
#include <limits>

#include "archive/ArchiveSchema.h"

namespace {

constexpr const char* kColumns =
    "id, source, measured_at, pc_time, device_number, tester, location, test_item, "
    "current_code, mode_code, frequency_code, spacing_code, distance_a, distance_b, zx_ohm, "
    "rx_ohm, vx_volt, rho_ohm_m, ix_ampere, phi_degree, f1_hz, f2_hz, record_number, entry_key";

QString NewConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("quorix-archive-%1").arg(++counter);
}

template <typename T>
QVariant Optional(const std::optional<T>& value, QMetaType type) {
    return value ? QVariant::fromValue(*value) : QVariant(type);
}

// SQLite keeps no NaN: it becomes NULL, and NULL reads back as NaN.
QVariant Real(double value) {
    return std::isnan(value) ? QVariant(QMetaType::fromType<double>()) : QVariant(value);
}
QVariant Real(const std::optional<double>& value) {
    return value ? Real(*value) : QVariant(QMetaType::fromType<double>());
}
double RealOf(const QVariant& v) {
    return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble();
}

QVariant Seconds(const QDateTime& time) {
    return time.isValid() ? QVariant(time.toSecsSinceEpoch())
                          : QVariant(QMetaType::fromType<qint64>());
}
QDateTime TimeOf(const QVariant& v) {
    return v.isNull() ? QDateTime() : QDateTime::fromSecsSinceEpoch(v.toLongLong(), Qt::UTC);
}

template <typename T>
std::optional<T> OptionalOf(const QVariant& v) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return static_cast<T>(v.toLongLong());
}

ArchiveEntry EntryOf(const QSqlQuery& q) {
    ArchiveEntry e;
    e.id = q.value(0).toLongLong();
    e.source = static_cast<EntrySource>(q.value(1).toInt());
    e.measuredAt = TimeOf(q.value(2));
    e.pcTime = TimeOf(q.value(3));
    e.deviceNumber = q.value(4).toString();
    e.tester = q.value(5).toString();
    e.location = q.value(6).toString();
    e.testItem = static_cast<uint8_t>(q.value(7).toInt());
    e.currentCode = static_cast<uint8_t>(q.value(8).toInt());
    e.modeCode = static_cast<uint8_t>(q.value(9).toInt());
    e.frequencyCode = OptionalOf<uint8_t>(q.value(10));
    e.spacingCode = OptionalOf<uint8_t>(q.value(11));
    e.distanceA = OptionalOf<int>(q.value(12));
    e.distanceB = OptionalOf<int>(q.value(13));
    e.zxOhms = RealOf(q.value(14));
    e.rxOhms = RealOf(q.value(15));
    if (e.IsResistivity()) {
        e.rhoOhmMetres = RealOf(q.value(17));
    } else {
        e.vxVolts = RealOf(q.value(16));
    }
    e.ixAmperes = RealOf(q.value(18));
    e.phiDegrees = RealOf(q.value(19));
    if (!q.value(20).isNull()) {
        e.f1Hz = q.value(20).toDouble();
    }
    if (!q.value(21).isNull()) {
        e.f2Hz = q.value(21).toDouble();
    }
    e.recordNumber = OptionalOf<int>(q.value(22));
    e.entryKey = OptionalOf<qint64>(q.value(23));
    return e;
}

QString SortColumn(ArchiveSortKey key) {
    switch (key) {
        case ArchiveSortKey::MeasuredAt:
            return QStringLiteral("measured_at");
        case ArchiveSortKey::Location:
            return QStringLiteral("location");
        case ArchiveSortKey::DeviceNumber:
            return QStringLiteral("device_number");
        case ArchiveSortKey::Tester:
            return QStringLiteral("tester");
        case ArchiveSortKey::TestItem:
            return QStringLiteral("test_item");
        case ArchiveSortKey::Zx:
            return QStringLiteral("zx_ohm");
        case ArchiveSortKey::Rx:
            return QStringLiteral("rx_ohm");
        case ArchiveSortKey::Vx:
            return QStringLiteral("COALESCE(vx_volt, rho_ohm_m)");
        case ArchiveSortKey::Ix:
            return QStringLiteral("ix_ampere");
        case ArchiveSortKey::Phi:
            return QStringLiteral("phi_degree");
        case ArchiveSortKey::F1:
            return QStringLiteral("f1_hz");
        case ArchiveSortKey::F2:
            return QStringLiteral("f2_hz");
        case ArchiveSortKey::Current:
            return QStringLiteral("current_code");
    }
    return QStringLiteral("measured_at");
}

// A LIKE pattern that finds text literally: \, % and _ are escaped with \.
QString ContainsPattern(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The WHERE clause of a filter and its bound values, in order.
struct Where {
    QString sql;
    QVariantList values;
};

Where WhereOf(const ArchiveFilter& filter, ArchiveEngine engine) {
    QStringList parts;
    Where w;
    const QString text = filter.text.trimmed();
    if (!text.isEmpty()) {
        // SQLite's LIKE ignores the case of Latin letters; PostgreSQL's ILIKE does the same.
        const QString like =
            engine == ArchiveEngine::SQLite ? QStringLiteral("LIKE") : QStringLiteral("ILIKE");
        // The escape clause only where the text needs it: a plain pattern matches faster.
        const bool special = text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_')) ||
                             text.contains(QLatin1Char('\\'));
        const QString escape = special ? QStringLiteral(" ESCAPE '\\'") : QString();
        parts << QStringLiteral("(location %1 ?%2 OR device_number %1 ?%2 OR tester %1 ?%2)")
                     .arg(like, escape);
        const QString pattern = ContainsPattern(text);
        w.values << pattern << pattern << pattern;
    }
    if (!filter.location.isEmpty()) {
        parts << QStringLiteral("location = ?");
        w.values << filter.location;
    }
    if (!filter.deviceNumber.isEmpty()) {
        parts << QStringLiteral("device_number = ?");
        w.values << filter.deviceNumber;
    }
    if (filter.testItem != 0) {
        parts << QStringLiteral("test_item = ?");
        w.values << static_cast<int>(filter.testItem);
    }
    if (filter.from.isValid()) {
        parts << QStringLiteral("measured_at >= ?");
        w.values << filter.from.toSecsSinceEpoch();
    }
    if (filter.to.isValid()) {
        parts << QStringLiteral("measured_at <= ?");
        w.values << filter.to.toSecsSinceEpoch();
    }
    if (!parts.isEmpty()) {
        w.sql = QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    }
    return w;
}

// Opens the Qt SQL connection of a PostgreSQL URL:
// postgresql://user:password@host:port/database?host=/socket/folder
bool ConfigurePostgres(QSqlDatabase& db, const QString& target, QString* pError) {
    const QUrl url(target);
    if (!url.isValid()) {
        *pError = QStringLiteral("数据库地址无效：%1").arg(url.errorString());
        return false;
    }
    const QUrlQuery query(url);
    QString host = url.host();
    if (query.hasQueryItem(QStringLiteral("host"))) {
        host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    }
    db.setHostName(host);
    if (url.port() > 0) {
        db.setPort(url.port());
    }
    QString database = url.path(QUrl::FullyDecoded);
    if (database.startsWith(QLatin1Char('/'))) {
        database.remove(0, 1);
    }
    db.setDatabaseName(database);
    db.setUserName(url.userName(QUrl::FullyDecoded));
    db.setPassword(url.password(QUrl::FullyDecoded));
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    return true;
}

}  // namespace

QString ArchiveFileIn(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("archive.sqlite"));
}

bool IsPostgresTarget(const QString& target) {
    return target.startsWith(QStringLiteral("postgresql://")) ||
           target.startsWith(QStringLiteral("postgres://"));
}

CArchive::CArchive(ArchiveEngine engine, QString target, QString connection)
    : m_engine(engine), m_target(std::move(target)), m_strConnection(std::move(connection)) {}

CArchive::~CArchive() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_strConnection);
}

std::unique_ptr<CArchive> CArchive::Open(const QString& target, QString* pError) {
    QString error;
    const bool postgres = IsPostgresTarget(target);
    const QString driver = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        error = QStringLiteral("缺少数据库驱动 %1").arg(driver);
        if (pError != nullptr) {
            *pError = error;
        }
        return nullptr;
    }
    const QString connection = NewConnectionName();
    std::unique_ptr<CArchive> archive(new CArchive(
        postgres ? ArchiveEngine::PostgreSQL : ArchiveEngine::SQLite, target, connection));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection);
        bool ok = true;
        if (postgres) {
            ok = ConfigurePostgres(db, target, &error);
        } else {
            const QFileInfo file(target);
            if (!QDir().mkpath(file.absolutePath())) {
                error = QStringLiteral("无法创建文件夹 %1").arg(file.absolutePath());
                ok = false;
            }
            db.setDatabaseName(file.absoluteFilePath());
            // Another program holding the file waits a while rather than failing at once.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        }
        if (ok && !db.open()) {
            error = db.lastError().text();
            ok = false;
        }
        if (ok && !postgres) {
            // Write-ahead log: a killed program leaves every committed transaction readable;
            // NORMAL synchronisation is safe against that (not against a power cut of the
            // last commits) and keeps single inserts fast.
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
                q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
                error = QStringLiteral("无法启用预写日志：%1").arg(q.lastError().text());
                ok = false;
            } else if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
                error = q.lastError().text();
                ok = false;
            }
        }
        if (!ok) {
            if (pError != nullptr) {
                *pError = error;
            }
            return nullptr;
        }
    }
    if (!archive->Migrate()) {
        if (pError != nullptr) {
            *pError = archive->LastError();
        }
        return nullptr;
    }
    return archive;
}

bool CArchive::Fail(const QString& what, const QString& detail) {
    m_strError = detail.isEmpty() ? what : what + QStringLiteral("：") + detail;
    return false;
}

int CArchive::SchemaVersion() const {
    QSqlQuery q(QSqlDatabase::database(m_strConnection, false));
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !q.next()) {
        return 0;
    }
    return q.value(0).toInt();
}

bool CArchive::Migrate() {
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))) {
        return Fail(QStringLiteral("无法建立档案"), q.lastError().text());
    }
    const std::vector<QStringList> migrations = ArchiveMigrations(m_engine);
    const int current = SchemaVersion();
    if (current > static_cast<int>(migrations.size())) {
        return Fail(QStringLiteral("档案版本 %1 比本程序认识的版本 %2 新，请更新程序")
                        .arg(current)
                        .arg(migrations.size()),
                    {});
    }
    for (int version = current; version < static_cast<int>(migrations.size()); ++version) {
        if (!db.transaction()) {
            return Fail(QStringLiteral("无法升级档案"), db.lastError().text());
        }
        bool ok = true;
        QString detail;
        for (const QString& statement : migrations[version]) {
            if (!q.exec(statement)) {
                ok = false;
                detail = q.lastError().text();
                break;
            }
        }
        if (ok) {
            q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
            q.addBindValue(version + 1);
            ok = q.exec();
            detail = q.lastError().text();
        }
        if (!ok || !db.commit()) {
            db.rollback();
            return Fail(QStringLiteral("无法升级档案到版本 %1").arg(version + 1), detail);
        }
    }
    return true;
}

bool CArchive::IsUsable() const {
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    if (!db.isOpen()) {
        return false;
    }
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT 1")) && q.next();
}

InsertOutcome CArchive::Insert(ArchiveEntry& entry) {
    std::vector<ArchiveEntry> one{entry};
    const std::optional<int> added = InsertAll(one);
    if (!added) {
        return InsertOutcome::Failed;
    }
    if (*added == 0) {
        return InsertOutcome::Duplicate;
    }
    entry.id = one.front().id;
    return InsertOutcome::Added;
}

std::optional<int> CArchive::InsertAll(std::vector<ArchiveEntry>& entries) {
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    if (!db.transaction()) {
        Fail(QStringLiteral("无法写入档案"), db.lastError().text());
        return std::nullopt;
    }
    QSqlQuery q(db);
    const QString columns = QString::fromLatin1(kColumns).section(QStringLiteral(", "), 1);
    q.prepare(QStringLiteral("INSERT INTO measurement (%1) VALUES (?%2) "
                             "ON CONFLICT (entry_key) DO NOTHING RETURNING id")
                  .arg(columns, QStringLiteral(", ?").repeated(22)));
    int added = 0;
    for (ArchiveEntry& e : entries) {
        q.addBindValue(static_cast<int>(e.source));
        q.addBindValue(Seconds(e.measuredAt));
        q.addBindValue(Seconds(e.pcTime));
        q.addBindValue(e.deviceNumber);
        q.addBindValue(e.tester);
        q.addBindValue(e.location);
        q.addBindValue(static_cast<int>(e.testItem));
        q.addBindValue(static_cast<int>(e.currentCode));
        q.addBindValue(static_cast<int>(e.modeCode));
        q.addBindValue(e.frequencyCode ? QVariant(static_cast<int>(*e.frequencyCode))
                                       : QVariant(QMetaType::fromType<int>()));
        q.addBindValue(e.spacingCode ? QVariant(static_cast<int>(*e.spacingCode))
                                     : QVariant(QMetaType::fromType<int>()));
        q.addBindValue(Optional(e.distanceA, QMetaType::fromType<int>()));
        q.addBindValue(Optional(e.distanceB, QMetaType::fromType<int>()));
        q.addBindValue(Real(e.zxOhms));
        q.addBindValue(Real(e.rxOhms));
        q.addBindValue(Real(e.vxVolts));
        q.addBindValue(Real(e.rhoOhmMetres));
        q.addBindValue(Real(e.ixAmperes));
        q.addBindValue(Real(e.phiDegrees));
        q.addBindValue(Real(e.f1Hz));
        q.addBindValue(Real(e.f2Hz));
        q.addBindValue(Optional(e.recordNumber, QMetaType::fromType<int>()));
        q.addBindValue(Optional(e.entryKey, QMetaType::fromType<qint64>()));
        if (!q.exec()) {
            Fail(QStringLiteral("无法写入档案"), q.lastError().text());
            db.rollback();
            return std::nullopt;
        }
        if (q.next()) {
            e.id = q.value(0).toLongLong();
            ++added;
        }
        q.finish();
    }
    if (!db.commit()) {
        Fail(QStringLiteral("无法写入档案"), db.lastError().text());
        db.rollback();
        return std::nullopt;
    }
    return added;
}

bool CArchive::Remove(const std::vector<qint64>& ids) {
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    if (!db.transaction()) {
        return Fail(QStringLiteral("无法删除"), db.lastError().text());
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM measurement WHERE id = ?"));
    for (qint64 id : ids) {
        q.addBindValue(id);
        if (!q.exec()) {
            const QString detail = q.lastError().text();
            db.rollback();
            return Fail(QStringLiteral("无法删除"), detail);
        }
    }
    if (!db.commit()) {
        const QString detail = db.lastError().text();
        db.rollback();
        return Fail(QStringLiteral("无法删除"), detail);
    }
    return true;
}

std::vector<ArchiveEntry> CArchive::Fetch(const ArchiveFilter& filter, const ArchiveSort& sort,
                                          int offset, int limit, bool* pOk) {
    std::vector<ArchiveEntry> entries;
    if (pOk != nullptr) {
        *pOk = false;
    }
    const Where where = WhereOf(filter, m_engine);
    const QString direction = sort.descending ? QStringLiteral("DESC") : QStringLiteral("ASC");
    QSqlQuery q(QSqlDatabase::database(m_strConnection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM measurement%2 ORDER BY %3 %4, id %4 LIMIT ? OFFSET ?")
                  .arg(QString::fromLatin1(kColumns), where.sql, SortColumn(sort.key), direction));
    for (const QVariant& value : where.values) {
        q.addBindValue(value);
    }
    q.addBindValue(limit);
    q.addBindValue(offset);
    if (!q.exec()) {
        Fail(QStringLiteral("无法读取档案"), q.lastError().text());
        return entries;
    }
    entries.reserve(static_cast<std::size_t>(limit > 0 ? limit : 0));
    while (q.next()) {
        entries.push_back(EntryOf(q));
    }
    if (pOk != nullptr) {
        *pOk = true;
    }
    return entries;
}

std::optional<ArchiveEntry> CArchive::FetchOne(qint64 id) {
    QSqlQuery q(QSqlDatabase::database(m_strConnection, false));
    q.prepare(QStringLiteral("SELECT %1 FROM measurement WHERE id = ?")
                  .arg(QString::fromLatin1(kColumns)));
    q.addBindValue(id);
    if (!q.exec()) {
        Fail(QStringLiteral("无法读取档案"), q.lastError().text());
        return std::nullopt;
    }
    if (!q.next()) {
        return std::nullopt;
    }
    return EntryOf(q);
}

qint64 CArchive::Count(const ArchiveFilter& filter) {
    const Where where = WhereOf(filter, m_engine);
    QSqlQuery q(QSqlDatabase::database(m_strConnection, false));
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM measurement") + where.sql);
    for (const QVariant& value : where.values) {
        q.addBindValue(value);
    }
    if (!q.exec() || !q.next()) {
        Fail(QStringLiteral("无法读取档案"), q.lastError().text());
        return -1;
    }
    return q.value(0).toLongLong();
}

QString CArchive::IntegrityCheck() {
    if (m_engine != ArchiveEngine::SQLite) {
        return QStringLiteral("ok");
    }
    QSqlQuery q(QSqlDatabase::database(m_strConnection, false));
    if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
        return q.lastError().text();
    }
    QStringList lines;
    while (q.next()) {
        lines << q.value(0).toString();
    }
    return lines.join(QLatin1Char('\n'));
}

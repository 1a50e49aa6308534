#include "archive/Archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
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
#include "archive/ArchiveValues.h"

namespace {

// A measurement with its three texts, in the order EntryOf reads.
constexpr const char* kColumns =
    "m.id, m.source, m.measured_at, m.pc_time, d.text, t.text, l.text, m.test_item, "
    "m.current_code, m.mode_code, m.frequency_code, m.spacing_code, m.distance_a, m.distance_b, "
    "m.zx_key, m.rx_key, m.vx_key, m.rho_key, m.ix_key, m.phi_key, m.f1_hz, m.f2_hz, "
    "m.record_number, m.entry_key, m.exact_values";
// The three texts of a measurement m.
constexpr const char* kTextJoins =
    " JOIN memo_text d ON d.id = m.device_number_id"
    " JOIN memo_text t ON t.id = m.tester_id JOIN memo_text l ON l.id = m.location_id";
// The columns a row is written with (after its id).
constexpr const char* kStoredColumns =
    "source, measured_at, pc_time, device_number_id, tester_id, location_id, test_item, "
    "current_code, mode_code, frequency_code, spacing_code, distance_a, distance_b, zx_key, "
    "rx_key, vx_key, rho_key, ix_key, phi_key, f1_hz, f2_hz, record_number, entry_key, "
    "exact_values";
constexpr int kStoredColumnCount = 24;
// A row of schema version 2, which held the texts and the values as 8-byte reals.
constexpr const char* kVersion2Columns =
    "id, source, measured_at, pc_time, device_number, tester, location, test_item, "
    "current_code, mode_code, frequency_code, spacing_code, distance_a, distance_b, zx_ohm, "
    "rx_ohm, vx_volt, rho_ohm_m, ix_ampere, phi_degree, f1_hz, f2_hz, record_number, entry_key";

// The kinds of memo_text.
enum class TextKind { Location = 1, DeviceNumber = 2, Tester = 3 };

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

// Columns 0 to 13, the same in every schema version: the entry without its values.
ArchiveEntry EntryHeadOf(const QSqlQuery& q) {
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
    return e;
}

// Columns 14 to 23 after the values are read: Zx, Rx, Vx or ρ, Ix, φ, then the frequencies,
// the record number and the entry key, the same in every schema version.
ArchiveEntry EntryWithValues(const QSqlQuery& q, ArchiveEntry e, const RowValues& values) {
    e.zxOhms = values[0];
    e.rxOhms = values[1];
    if (e.IsResistivity()) {
        e.rhoOhmMetres = values[2];
    } else {
        e.vxVolts = values[2];
    }
    e.ixAmperes = values[3];
    e.phiDegrees = values[4];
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

ArchiveEntry EntryOfVersion2(const QSqlQuery& q) {
    const ArchiveEntry e = EntryHeadOf(q);
    const RowValues values = {RealOf(q.value(14)), RealOf(q.value(15)),
                              RealOf(q.value(e.IsResistivity() ? 17 : 16)), RealOf(q.value(18)),
                              RealOf(q.value(19))};
    return EntryWithValues(q, e, values);
}

ArchiveEntry EntryOf(const QSqlQuery& q) {
    const ArchiveEntry e = EntryHeadOf(q);
    RowValues values = {ValueOfKey(q.value(14)), ValueOfKey(q.value(15)),
                        ValueOfKey(q.value(e.IsResistivity() ? 17 : 16)), ValueOfKey(q.value(18)),
                        ValueOfKey(q.value(19))};
    if (!q.value(24).isNull()) {
        if (const std::optional<RowValues> exact = ParseExactValues(q.value(24).toString())) {
            values = *exact;
        }
    }
    return EntryWithValues(q, e, values);
}

// Writes measurements into the current transaction: each memo text once in memo_text, the
// row with the ids of its texts and its values as keys. In an SQLite file a keyed entry
// already there (same key, same instrument date) is skipped; a server's unique index does
// the same.
class RowWriter {
public:
    RowWriter(const QSqlDatabase& db, ArchiveEngine engine, bool withIds)
        : m_engine(engine),
          m_withIds(withIds),
          m_insert(db),
          m_findDated(db),
          m_findUndated(db),
          m_findText(db),
          m_addText(db) {}

    bool Prepare() {
        const QString idColumn = m_withIds ? QStringLiteral("id, ") : QString();
        const int count = kStoredColumnCount + (m_withIds ? 1 : 0);
        const QString conflict = m_engine == ArchiveEngine::PostgreSQL
                                     ? QStringLiteral(" ON CONFLICT (entry_key) DO NOTHING")
                                     : QString();
        return m_insert.prepare(QStringLiteral("INSERT INTO measurement (%1%2) VALUES (?%3)%4 "
                                               "RETURNING id")
                                    .arg(idColumn, QString::fromLatin1(kStoredColumns),
                                         QStringLiteral(", ?").repeated(count - 1), conflict)) &&
               m_findDated.prepare(QStringLiteral(
                   "SELECT 1 FROM measurement WHERE measured_at = ? AND entry_key = ?")) &&
               m_findUndated.prepare(QStringLiteral(
                   "SELECT 1 FROM measurement WHERE measured_at IS NULL AND entry_key = ?")) &&
               m_findText.prepare(
                   QStringLiteral("SELECT id FROM memo_text WHERE kind = ? AND text = ?")) &&
               m_addText.prepare(
                   QStringLiteral("INSERT INTO memo_text (kind, text) VALUES (?, ?) "
                                  "ON CONFLICT (kind, text) DO NOTHING RETURNING id"));
    }

    // The id of the stored row; 0 for a duplicate; no value on failure (see Error()).
    std::optional<qint64> Write(const ArchiveEntry& e) {
        if (!m_withIds && m_engine == ArchiveEngine::SQLite && e.entryKey) {
            const std::optional<bool> known = IsKnown(e);
            if (!known) {
                return std::nullopt;
            }
            if (*known) {
                return 0;
            }
        }
        const std::optional<qint64> device = TextId(TextKind::DeviceNumber, e.deviceNumber);
        const std::optional<qint64> tester = TextId(TextKind::Tester, e.tester);
        const std::optional<qint64> location = TextId(TextKind::Location, e.location);
        if (!device || !tester || !location) {
            return std::nullopt;
        }
        const double none = std::numeric_limits<double>::quiet_NaN();
        // The third value as EntryOf reads it: ρ for a resistivity, Vx for the others.
        const double third =
            e.IsResistivity() ? e.rhoOhmMetres.value_or(none) : e.vxVolts.value_or(none);
        const RowValues values = {e.zxOhms, e.rxOhms, third, e.ixAmperes, e.phiDegrees};
        if (m_withIds) {
            m_insert.addBindValue(e.id);
        }
        m_insert.addBindValue(static_cast<int>(e.source));
        m_insert.addBindValue(Seconds(e.measuredAt));
        m_insert.addBindValue(Seconds(e.pcTime));
        m_insert.addBindValue(*device);
        m_insert.addBindValue(*tester);
        m_insert.addBindValue(*location);
        m_insert.addBindValue(static_cast<int>(e.testItem));
        m_insert.addBindValue(static_cast<int>(e.currentCode));
        m_insert.addBindValue(static_cast<int>(e.modeCode));
        m_insert.addBindValue(e.frequencyCode ? QVariant(static_cast<int>(*e.frequencyCode))
                                              : QVariant(QMetaType::fromType<int>()));
        m_insert.addBindValue(e.spacingCode ? QVariant(static_cast<int>(*e.spacingCode))
                                            : QVariant(QMetaType::fromType<int>()));
        m_insert.addBindValue(Optional(e.distanceA, QMetaType::fromType<int>()));
        m_insert.addBindValue(Optional(e.distanceB, QMetaType::fromType<int>()));
        m_insert.addBindValue(FloatKey(e.zxOhms));
        m_insert.addBindValue(FloatKey(e.rxOhms));
        m_insert.addBindValue(e.vxVolts ? FloatKey(*e.vxVolts)
                                        : QVariant(QMetaType::fromType<int>()));
        m_insert.addBindValue(e.rhoOhmMetres ? FloatKey(*e.rhoOhmMetres)
                                             : QVariant(QMetaType::fromType<int>()));
        m_insert.addBindValue(FloatKey(e.ixAmperes));
        m_insert.addBindValue(FloatKey(e.phiDegrees));
        m_insert.addBindValue(Real(e.f1Hz));
        m_insert.addBindValue(Real(e.f2Hz));
        m_insert.addBindValue(Optional(e.recordNumber, QMetaType::fromType<int>()));
        m_insert.addBindValue(Optional(e.entryKey, QMetaType::fromType<qint64>()));
        m_insert.addBindValue(ExactValuesText(values));
        if (!m_insert.exec()) {
            m_error = m_insert.lastError().text();
            return std::nullopt;
        }
        const qint64 id = m_insert.next() ? m_insert.value(0).toLongLong() : 0;
        m_insert.finish();
        return id;
    }

    const QString& Error() const { return m_error; }

private:
    // Whether the archive holds an entry with e's key and instrument date.
    std::optional<bool> IsKnown(const ArchiveEntry& e) {
        const bool dated = e.measuredAt.isValid();
        QSqlQuery& find = dated ? m_findDated : m_findUndated;
        if (dated) {
            find.addBindValue(e.measuredAt.toSecsSinceEpoch());
        }
        find.addBindValue(*e.entryKey);
        if (!find.exec()) {
            m_error = find.lastError().text();
            return std::nullopt;
        }
        const bool known = find.next();
        find.finish();
        return known;
    }

    std::optional<qint64> TextId(TextKind kind, const QString& text) {
        const QPair<int, QString> cacheKey(static_cast<int>(kind), text);
        if (const auto it = m_texts.constFind(cacheKey); it != m_texts.constEnd()) {
            return *it;
        }
        // Looked up first; added when new; looked up again when another writer added it
        // meanwhile.
        for (QSqlQuery* q : {&m_findText, &m_addText, &m_findText}) {
            q->addBindValue(static_cast<int>(kind));
            q->addBindValue(text);
            if (!q->exec()) {
                m_error = q->lastError().text();
                return std::nullopt;
            }
            if (q->next()) {
                const qint64 id = q->value(0).toLongLong();
                q->finish();
                m_texts.insert(cacheKey, id);
                return id;
            }
            q->finish();
        }
        m_error = QStringLiteral("memo text not stored");
        return std::nullopt;
    }

    ArchiveEngine m_engine;
    bool m_withIds;
    QSqlQuery m_insert;
    QSqlQuery m_findDated;
    QSqlQuery m_findUndated;
    QSqlQuery m_findText;
    QSqlQuery m_addText;
    QHash<QPair<int, QString>, qint64> m_texts;
    QString m_error;
};

// Begins a write transaction. SQLite takes the write lock at once, so that the duplicate
// check and the insert see the same archive however many programs write to the file.
bool BeginWrite(QSqlDatabase& db, ArchiveEngine engine) {
    if (engine == ArchiveEngine::SQLite) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    return db.transaction();
}

QString SortColumn(ArchiveSortKey key) {
    switch (key) {
        case ArchiveSortKey::MeasuredAt:
            return QStringLiteral("m.measured_at");
        case ArchiveSortKey::Location:
            return QStringLiteral("l.text");
        case ArchiveSortKey::DeviceNumber:
            return QStringLiteral("d.text");
        case ArchiveSortKey::Tester:
            return QStringLiteral("t.text");
        case ArchiveSortKey::TestItem:
            return QStringLiteral("m.test_item");
        // The value keys order as the values do.
        case ArchiveSortKey::Zx:
            return QStringLiteral("m.zx_key");
        case ArchiveSortKey::Rx:
            return QStringLiteral("m.rx_key");
        case ArchiveSortKey::Vx:
            return QStringLiteral("COALESCE(m.vx_key, m.rho_key)");
        case ArchiveSortKey::Ix:
            return QStringLiteral("m.ix_key");
        case ArchiveSortKey::Phi:
            return QStringLiteral("m.phi_key");
        case ArchiveSortKey::F1:
            return QStringLiteral("m.f1_hz");
        case ArchiveSortKey::F2:
            return QStringLiteral("m.f2_hz");
        case ArchiveSortKey::Current:
            return QStringLiteral("m.current_code");
    }
    return QStringLiteral("m.measured_at");
}

// The join a sort by key needs on the narrow rows (with the alias of kTextJoins).
QString SortJoin(ArchiveSortKey key) {
    switch (key) {
        case ArchiveSortKey::Location:
            return QStringLiteral(" JOIN memo_text l ON l.id = m.location_id");
        case ArchiveSortKey::DeviceNumber:
            return QStringLiteral(" JOIN memo_text d ON d.id = m.device_number_id");
        case ArchiveSortKey::Tester:
            return QStringLiteral(" JOIN memo_text t ON t.id = m.tester_id");
        default:
            return {};
    }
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

// The ids of the memo texts that contain text, as a condition on a measurement's text ids:
// the filter is resolved on the small memo_text table, and the measurements are then
// selected by integer ids that the browsing index carries.
std::optional<QString> TextCondition(const QSqlDatabase& db, ArchiveEngine engine,
                                     const QString& text, QString* pError) {
    // SQLite's LIKE ignores the case of Latin letters; PostgreSQL's ILIKE does the same.
    const QString like =
        engine == ArchiveEngine::SQLite ? QStringLiteral("LIKE") : QStringLiteral("ILIKE");
    // The escape clause only where the text needs it: a plain pattern matches faster.
    const bool special = text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_')) ||
                         text.contains(QLatin1Char('\\'));
    const QString escape = special ? QStringLiteral(" ESCAPE '\\'") : QString();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT kind, id FROM memo_text WHERE text %1 ?%2").arg(like, escape));
    q.addBindValue(ContainsPattern(text));
    if (!q.exec()) {
        *pError = q.lastError().text();
        return std::nullopt;
    }
    QHash<int, QStringList> ids;
    while (q.next()) {
        ids[q.value(0).toInt()] << QString::number(q.value(1).toLongLong());
    }
    const std::pair<TextKind, const char*> columns[] = {
        {TextKind::Location, "m.location_id"},
        {TextKind::DeviceNumber, "m.device_number_id"},
        {TextKind::Tester, "m.tester_id"},
    };
    QStringList any;
    for (const auto& [kind, column] : columns) {
        const QStringList& list = ids[static_cast<int>(kind)];
        if (!list.isEmpty()) {
            any << QStringLiteral("%1 IN (%2)")
                       .arg(QString::fromLatin1(column), list.join(QLatin1Char(',')));
        }
    }
    if (any.isEmpty()) {
        return QStringLiteral("1 = 0");
    }
    return QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

std::optional<Where> WhereOf(const QSqlDatabase& db, const ArchiveFilter& filter,
                             ArchiveEngine engine, QString* pError) {
    QStringList parts;
    Where w;
    const QString text = filter.text.trimmed();
    if (!text.isEmpty()) {
        const std::optional<QString> condition = TextCondition(db, engine, text, pError);
        if (!condition) {
            return std::nullopt;
        }
        parts << *condition;
    }
    if (!filter.location.isEmpty()) {
        parts << QStringLiteral(
                     "m.location_id IN (SELECT id FROM memo_text "
                     "WHERE kind = %1 AND text = ?)")
                     .arg(static_cast<int>(TextKind::Location));
        w.values << filter.location;
    }
    if (!filter.deviceNumber.isEmpty()) {
        parts << QStringLiteral(
                     "m.device_number_id IN (SELECT id FROM memo_text "
                     "WHERE kind = %1 AND text = ?)")
                     .arg(static_cast<int>(TextKind::DeviceNumber));
        w.values << filter.deviceNumber;
    }
    if (filter.testItem != 0) {
        parts << QStringLiteral("m.test_item = ?");
        w.values << static_cast<int>(filter.testItem);
    }
    if (filter.from.isValid()) {
        parts << QStringLiteral("m.measured_at >= ?");
        w.values << filter.from.toSecsSinceEpoch();
    }
    if (filter.to.isValid()) {
        parts << QStringLiteral("m.measured_at <= ?");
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
        *pError =
            QCoreApplication::translate("CArchive", "数据库地址无效：%1").arg(url.errorString());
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
        error = QCoreApplication::translate("CArchive", "缺少数据库驱动 %1").arg(driver);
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
                error = QCoreApplication::translate("CArchive", "无法创建文件夹 %1")
                            .arg(file.absolutePath());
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
                error = QCoreApplication::translate("CArchive", "无法启用预写日志：%1")
                            .arg(q.lastError().text());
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
    m_strError =
        detail.isEmpty() ? what : what + QCoreApplication::translate("CArchive", "：") + detail;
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
        return Fail(QCoreApplication::translate("CArchive", "无法建立档案"), q.lastError().text());
    }
    const std::vector<QStringList> migrations = ArchiveMigrations(m_engine);
    const int current = SchemaVersion();
    if (current > static_cast<int>(migrations.size())) {
        return Fail(QCoreApplication::translate("CArchive",
                                                "档案版本 %1 比本程序认识的版本 %2 新，请更新程序")
                        .arg(current)
                        .arg(migrations.size()),
                    {});
    }
    for (int version = current; version < static_cast<int>(migrations.size()); ++version) {
        if (!db.transaction()) {
            return Fail(QCoreApplication::translate("CArchive", "无法升级档案"),
                        db.lastError().text());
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
        if (ok && version + 1 == kMovedRowsVersion) {
            ok = MoveVersion2Rows(db, &detail);
        }
        if (ok) {
            q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
            q.addBindValue(version + 1);
            ok = q.exec();
            detail = q.lastError().text();
        }
        if (!ok || !db.commit()) {
            db.rollback();
            return Fail(
                QCoreApplication::translate("CArchive", "无法升级档案到版本 %1").arg(version + 1),
                detail);
        }
    }
    // A file whose rows were moved gives the old table's pages back (best effort: the archive
    // is sound and complete either way).
    if (m_engine == ArchiveEngine::SQLite && current > 0 && current < kMovedRowsVersion) {
        q.exec(QStringLiteral("VACUUM"));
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
    if (!BeginWrite(db, m_engine)) {
        Fail(QCoreApplication::translate("CArchive", "无法写入档案"), db.lastError().text());
        return std::nullopt;
    }
    RowWriter writer(db, m_engine, false);
    if (!writer.Prepare()) {
        Fail(QCoreApplication::translate("CArchive", "无法写入档案"), db.lastError().text());
        db.rollback();
        return std::nullopt;
    }
    int added = 0;
    for (ArchiveEntry& e : entries) {
        const std::optional<qint64> id = writer.Write(e);
        if (!id) {
            Fail(QCoreApplication::translate("CArchive", "无法写入档案"), writer.Error());
            db.rollback();
            return std::nullopt;
        }
        if (*id != 0) {
            e.id = *id;
            ++added;
        }
    }
    if (!db.commit()) {
        Fail(QCoreApplication::translate("CArchive", "无法写入档案"), db.lastError().text());
        db.rollback();
        return std::nullopt;
    }
    return added;
}

bool CArchive::MoveVersion2Rows(QSqlDatabase& db, QString* pError) {
    RowWriter writer(db, m_engine, true);
    if (!writer.Prepare()) {
        *pError = db.lastError().text();
        return false;
    }
    // Read whole before writing: a server connection runs one statement at a time.
    std::vector<ArchiveEntry> entries;
    {
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        if (!rows.exec(QStringLiteral("SELECT %1 FROM measurement_v2 ORDER BY id")
                           .arg(QString::fromLatin1(kVersion2Columns)))) {
            *pError = rows.lastError().text();
            return false;
        }
        while (rows.next()) {
            entries.push_back(EntryOfVersion2(rows));
        }
        if (rows.lastError().isValid()) {
            *pError = rows.lastError().text();
            return false;
        }
    }
    for (const ArchiveEntry& e : entries) {
        if (!writer.Write(e)) {
            *pError = writer.Error();
            return false;
        }
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("DROP TABLE measurement_v2"))) {
        *pError = q.lastError().text();
        return false;
    }
    // A server's id sequence continues after the ids moved.
    if (m_engine == ArchiveEngine::PostgreSQL &&
        !q.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('measurement', 'id'), "
                               "COALESCE(MAX(id), 0) + 1, false) FROM measurement"))) {
        *pError = q.lastError().text();
        return false;
    }
    return true;
}

bool CArchive::Remove(const std::vector<qint64>& ids) {
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    if (!db.transaction()) {
        return Fail(QCoreApplication::translate("CArchive", "无法删除"), db.lastError().text());
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM measurement WHERE id = ?"));
    for (qint64 id : ids) {
        q.addBindValue(id);
        if (!q.exec()) {
            const QString detail = q.lastError().text();
            db.rollback();
            return Fail(QCoreApplication::translate("CArchive", "无法删除"), detail);
        }
    }
    if (!db.commit()) {
        const QString detail = db.lastError().text();
        db.rollback();
        return Fail(QCoreApplication::translate("CArchive", "无法删除"), detail);
    }
    return true;
}

std::vector<ArchiveEntry> CArchive::Fetch(const ArchiveFilter& filter, const ArchiveSort& sort,
                                          int offset, int limit, bool* pOk) {
    std::vector<ArchiveEntry> entries;
    if (pOk != nullptr) {
        *pOk = false;
    }
    const QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    QString detail;
    const std::optional<Where> where = WhereOf(db, filter, m_engine, &detail);
    if (!where) {
        Fail(QCoreApplication::translate("CArchive", "无法读取档案"), detail);
        return entries;
    }
    const QString direction = sort.descending ? QStringLiteral("DESC") : QStringLiteral("ASC");
    const QString order =
        QStringLiteral(" ORDER BY %1 %2, m.id %2").arg(SortColumn(sort.key), direction);
    // The page's ids first, sorted on the narrow rows (with the one text the order needs);
    // then those rows with their texts.
    const QString page = QStringLiteral("SELECT m.id FROM measurement m%1%2%3 LIMIT ? OFFSET ?")
                             .arg(SortJoin(sort.key), where->sql, order);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT %1 FROM (%2) page JOIN measurement m ON m.id = page.id%3%4")
            .arg(QString::fromLatin1(kColumns), page, QString::fromLatin1(kTextJoins), order));
    for (const QVariant& value : where->values) {
        q.addBindValue(value);
    }
    q.addBindValue(limit);
    q.addBindValue(offset);
    if (!q.exec()) {
        Fail(QCoreApplication::translate("CArchive", "无法读取档案"), q.lastError().text());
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
    q.prepare(QStringLiteral("SELECT %1 FROM measurement m%2 WHERE m.id = ?")
                  .arg(QString::fromLatin1(kColumns), QString::fromLatin1(kTextJoins)));
    q.addBindValue(id);
    if (!q.exec()) {
        Fail(QCoreApplication::translate("CArchive", "无法读取档案"), q.lastError().text());
        return std::nullopt;
    }
    if (!q.next()) {
        return std::nullopt;
    }
    return EntryOf(q);
}

qint64 CArchive::Count(const ArchiveFilter& filter) {
    const QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    QString detail;
    const std::optional<Where> where = WhereOf(db, filter, m_engine, &detail);
    if (!where) {
        Fail(QCoreApplication::translate("CArchive", "无法读取档案"), detail);
        return -1;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM measurement m") + where->sql);
    for (const QVariant& value : where->values) {
        q.addBindValue(value);
    }
    if (!q.exec() || !q.next()) {
        Fail(QCoreApplication::translate("CArchive", "无法读取档案"), q.lastError().text());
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

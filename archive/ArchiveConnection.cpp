#include "archive/ArchiveConnection.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "archive/Archive.h"
#include "archive/ArchiveFailure.h"

namespace {

// The libpq connection parameters a URL's query may carry besides host.
constexpr const char* kConnectionParameters[] = {
    "sslmode", "sslrootcert", "sslcert", "sslkey", "application_name", "connect_timeout", "options",
};

// A value in libpq's key='value' syntax.
QString Quoted(QString value) {
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// postgresql://user@host:port/database?host=/socket/folder&sslmode=verify-full&...
ArchiveStatus ConfigurePostgres(QSqlDatabase& db, const QString& target) {
    const QUrl url(target);
    if (!url.isValid()) {
        // Qt's reason quotes the whole URL, password included: not passed on.
        return Failure(QCoreApplication::translate("CArchive", "数据库地址无效"), {},
                       ArchiveFault::Refused);
    }
    QString host = url.host();
    QStringList options;
    bool timeoutGiven = false;
    for (const QPair<QString, QString>& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        const QString& key = item.first;
        const QString& value = item.second;
        if (key == QLatin1String("host")) {
            host = value;
            continue;
        }
        const bool known =
            std::any_of(std::begin(kConnectionParameters), std::end(kConnectionParameters),
                        [&key](const char* name) { return key == QLatin1String(name); });
        if (!known) {
            return Failure(
                QCoreApplication::translate("CArchive", "档案地址中的参数 %1 不认识").arg(key),
                QCoreApplication::translate(
                    "CArchive",
                    "可用的参数：host、sslmode、sslrootcert、sslcert、sslkey、"
                    "application_name、connect_timeout、options；密码请写在 "
                    "~/.pgpass 或 PGPASSWORD 中"),
                ArchiveFault::Refused);
        }
        // Qt SQL separates its options with semicolons.
        if (value.contains(QLatin1Char(';'))) {
            return Failure(
                QCoreApplication::translate("CArchive", "档案地址中的参数 %1 不能含有分号")
                    .arg(key),
                {}, ArchiveFault::Refused);
        }
        options << key + QLatin1Char('=') + Quoted(value);
        timeoutGiven = timeoutGiven || key == QLatin1String("connect_timeout");
    }
    if (!timeoutGiven) {
        options << QStringLiteral("connect_timeout=5");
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
    db.setConnectOptions(options.join(QLatin1Char(';')));
    return {};
}

// The archive's folder, made private (0700) when the archive makes it, and its file, private
// (0600) whenever the archive holds it: measurements and the queue are the user's own. SQLite
// gives its log files the mode of the file.
ArchiveStatus PrivateFile(const QFileInfo& file) {
    const QString folder = file.absolutePath();
    if (!QFileInfo::exists(folder)) {
        const QByteArray path = QFile::encodeName(folder);
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()) ||
            (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)) {
            return Failure(
                QCoreApplication::translate("CArchive", "无法创建文件夹 %1").arg(folder));
        }
    }
    // Never through a link another user planted; an existing file of ours is made private.
    const int fd = ::open(QFile::encodeName(file.absoluteFilePath()).constData(),
                          O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return Failure(QCoreApplication::translate("CArchive", "无法打开档案文件 %1")
                           .arg(file.absoluteFilePath()),
                       QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
        ::fchmod(fd, info.st_mode & 0700);
    }
    ::close(fd);
    if (!regular) {
        return Failure(QCoreApplication::translate("CArchive", "%1 不是普通文件")
                           .arg(file.absoluteFilePath()));
    }
    return {};
}

ArchiveStatus ConfigureSqlite(QSqlDatabase& db, const QString& target) {
    const QFileInfo file(target);
    if (const ArchiveStatus made = PrivateFile(file); !made) {
        return made;
    }
    db.setDatabaseName(file.absoluteFilePath());
    // Another program holding the file waits a while rather than failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    return {};
}

constexpr int kWalAttempts = 50;

// Write-ahead log: a killed program leaves every committed transaction readable; NORMAL
// synchronisation is safe against that (not against a power cut of the last commits) and
// keeps single inserts fast.
ArchiveStatus SetUpSqlite(const QSqlDatabase& db) {
    QSqlQuery q(db);
    // A new file is switched to the log while no other program holds it; programs opening it
    // at the same moment wait for each other a while (the switch does not use the busy
    // time-out).
    const auto walOn = [&q] {
        return q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.next() &&
               q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
    };
    bool wal = walOn();
    for (int attempt = 0; !wal && attempt < kWalAttempts; ++attempt) {
        q.finish();
        QThread::msleep(100);
        wal = walOn();
    }
    if (!wal) {
        return Failure(QCoreApplication::translate("CArchive", "无法启用预写日志"), q.lastError());
    }
    q.finish();
    // A larger page cache (up to 32 MB, taken as used) keeps the value index of a big
    // archive in memory while a download writes.
    if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
        !q.exec(QStringLiteral("PRAGMA cache_size=-32768"))) {
        return Failure({}, q.lastError());
    }
    return {};
}

// libpq words a failed connection in the language of LC_MESSAGES, and such a failure has no
// SQLSTATE: its words are what tells a server that is away from a refusal. They are asked
// for in English, on this thread and for this call only (the rest of the program keeps the
// user's language).
class CLibpqInEnglish {
public:
    CLibpqInEnglish() {
        const locale_t base = duplocale(uselocale(static_cast<locale_t>(nullptr)));
        if (base == static_cast<locale_t>(nullptr)) {
            return;
        }
        m_english = newlocale(LC_MESSAGES_MASK, "C", base);
        if (m_english == static_cast<locale_t>(nullptr)) {
            freelocale(base);
            return;
        }
        m_previous = uselocale(m_english);
    }
    ~CLibpqInEnglish() {
        if (m_english != static_cast<locale_t>(nullptr)) {
            uselocale(m_previous);
            freelocale(m_english);
        }
    }
    CLibpqInEnglish(const CLibpqInEnglish&) = delete;
    CLibpqInEnglish& operator=(const CLibpqInEnglish&) = delete;

private:
    locale_t m_english = static_cast<locale_t>(nullptr);
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

}  // namespace

ArchiveStatus OpenConnection(const QString& name, const QString& target, ArchiveEngine engine) {
    const bool postgres = engine == ArchiveEngine::PostgreSQL;
    const QString driver = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        return Failure(QCoreApplication::translate("CArchive", "缺少数据库驱动 %1").arg(driver));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    const ArchiveStatus configured =
        postgres ? ConfigurePostgres(db, target) : ConfigureSqlite(db, target);
    if (!configured) {
        return configured;
    }
    std::optional<CLibpqInEnglish> english;
    if (postgres) {
        english.emplace();
    }
    const bool opened = db.open();
    english.reset();
    if (!opened) {
        const ArchiveError error = Failure({}, db.lastError());
        return Failure(FaultText(error.fault), error.text, error.fault);
    }
    return postgres ? ArchiveStatus() : SetUpSqlite(db);
}

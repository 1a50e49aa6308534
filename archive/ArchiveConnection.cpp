#include "archive/ArchiveConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include "archive/Archive.h"
#include "archive/ArchiveFailure.h"

namespace {

// postgresql://user:password@host:port/database?host=/socket/folder
ArchiveStatus ConfigurePostgres(QSqlDatabase& db, const QString& target) {
    const QUrl url(target);
    if (!url.isValid()) {
        return Failure(QStringLiteral("数据库地址无效"), url.errorString(), ArchiveFault::Refused);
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
    return {};
}

ArchiveStatus ConfigureSqlite(QSqlDatabase& db, const QString& target) {
    const QFileInfo file(target);
    if (!QDir().mkpath(file.absolutePath())) {
        return Failure(QStringLiteral("无法创建文件夹 %1").arg(file.absolutePath()));
    }
    db.setDatabaseName(file.absoluteFilePath());
    // Another program holding the file waits a while rather than failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    return {};
}

// Write-ahead log: a killed program leaves every committed transaction readable; NORMAL
// synchronisation is safe against that (not against a power cut of the last commits) and
// keeps single inserts fast.
ArchiveStatus SetUpSqlite(const QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
        q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        return Failure(QStringLiteral("无法启用预写日志"), q.lastError().text());
    }
    if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
        return Failure(q.lastError().text());
    }
    return {};
}

}  // namespace

ArchiveStatus OpenConnection(const QString& name, const QString& target, ArchiveEngine engine) {
    const bool postgres = engine == ArchiveEngine::PostgreSQL;
    const QString driver = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        return Failure(QStringLiteral("缺少数据库驱动 %1").arg(driver));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    const ArchiveStatus configured =
        postgres ? ConfigurePostgres(db, target) : ConfigureSqlite(db, target);
    if (!configured) {
        return configured;
    }
    if (!db.open()) {
        return Failure(db.lastError().text());
    }
    return postgres ? ArchiveStatus() : SetUpSqlite(db);
}

/*
 * CArchive owns one named Qt SQL connection for each object. Open picks the engine from the
 * target, registers a fresh connection name through OpenConnection, then migrates the schema.
 * Every later method looks the connection up by that name and never reopens it. Writes run the
 * shared RowWriter inside one transaction that commits only after every row is written; Insert is
 * InsertAll for one entry. The destructor closes and removes the connection, so the CArchive must
 * outlive every QSqlDatabase handle taken from it.
 */
#include "archive/Archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>

#include "archive/ArchiveConnection.h"
#include "archive/ArchiveFailure.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveRows.h"
#include "archive/ArchiveSchema.h"

namespace {

QString NewConnectionName() {
    // The counter starts at 1 and gives each archive its own name. Two archives open at once, for
    // example an SQLite file and a server, therefore never replace each other's connection.
    static std::atomic<int> counter{0};
    return QStringLiteral("quorix-archive-%1").arg(++counter);
}

// Begins a write transaction. SQLite takes the write lock at once, so that the duplicate
// check and the insert see the same archive however many programs write to the file.
bool BeginWrite(QSqlDatabase& db, ArchiveEngine engine) {
    if (engine == ArchiveEngine::SQLite) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    // PostgreSQL gets a plain transaction.
    return db.transaction();
}

// Ends a failed write: the transaction is rolled back and the failure passed on.
ArchiveError RolledBack(QSqlDatabase& db, ArchiveError error) {
    // The rollback's own result is ignored; the caller sees the error that caused it.
    db.rollback();
    return error;
}

}  // namespace

QString ArchiveFileIn(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("archive.sqlite"));
}

bool IsPostgresTarget(const QString& target) {
    return target.startsWith(QStringLiteral("postgresql://")) ||
           target.startsWith(QStringLiteral("postgres://"));
}

QString ShownArchiveTarget(const QString& target) {
    if (!IsPostgresTarget(target)) {
        return target;
    }
    QUrl url(target);
    if (!url.isValid()) {
        // A fixed text is returned instead of the target, which could hold a password.
        return QCoreApplication::translate("CArchive", "postgresql://（无效地址）");
    }
    // A password among the query items goes too.
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
    return url.toString(QUrl::RemovePassword);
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

ArchiveResult<std::unique_ptr<CArchive>> CArchive::Open(const QString& target) {
    const ArchiveEngine engine =
        IsPostgresTarget(target) ? ArchiveEngine::PostgreSQL : ArchiveEngine::SQLite;
    // The object exists before its connection, so every early return below destroys it and its
    // destructor removes the half-set-up connection.
    std::unique_ptr<CArchive> archive(new CArchive(engine, target, NewConnectionName()));
    if (const ArchiveStatus opened = OpenConnection(archive->m_strConnection, target, engine);
        !opened) {
        return opened.Error();
    }
    // false: the connection opened above is looked up, not opened again.
    QSqlDatabase db = QSqlDatabase::database(archive->m_strConnection, false);
    if (const ArchiveStatus migrated = MigrateArchive(db, engine); !migrated) {
        return migrated.Error();
    }
    return archive;
}

ArchiveResult<int> CArchive::SchemaVersion() const {
    return ReadSchemaVersion(QSqlDatabase::database(m_strConnection, false), m_engine);
}

bool CArchive::IsUsable() const {
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    if (!db.isOpen()) {
        return false;
    }
    QSqlQuery q(db);
    // The round trip is what exposes a server that has gone away, while isOpen still reports true.
    return q.exec(QStringLiteral("SELECT 1")) && q.next();
}

ArchiveResult<InsertOutcome> CArchive::Insert(ArchiveEntry& entry) {
    // The entry is copied into the vector, and the id is copied back only when the row was added.
    std::vector<ArchiveEntry> one{entry};
    const ArchiveResult<int> added = InsertAll(one);
    if (!added) {
        return added.Error();
    }
    // One entry with nothing added means the writer skipped it as a duplicate.
    if (*added == 0) {
        return InsertOutcome::Duplicate;
    }
    entry.id = one.front().id;
    return InsertOutcome::Added;
}

ArchiveResult<int> CArchive::InsertAll(std::vector<ArchiveEntry>& entries) {
    const QString what = QCoreApplication::translate("CArchive", "无法写入档案");
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    if (!BeginWrite(db, m_engine)) {
        return Failure(what, db.lastError());
    }
    RowWriter writer(db, m_engine, false);
    if (const ArchiveStatus prepared = writer.Prepare(); !prepared) {
        return RolledBack(db, prepared.Error());
    }
    const ArchiveResult<std::vector<qint64>> ids = writer.WriteAll(entries);
    if (!ids) {
        return RolledBack(db, ids.Error());
    }
    int added = 0;
    // WriteAll gives one id for each entry, 0 for a duplicate it skipped. Ids {7, 0, 9} set the
    // ids of the first and third entries and return 2.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if ((*ids)[i] != 0) {
            entries[i].id = (*ids)[i];
            ++added;
        }
    }
    // Up to the commit nothing is visible to other connections. A failed commit rolls everything
    // back.
    if (!db.commit()) {
        return RolledBack(db, Failure(what, db.lastError()));
    }
    return added;
}

ArchiveStatus CArchive::Remove(const std::vector<qint64>& ids) {
    const QString what = QCoreApplication::translate("CArchive", "无法删除");
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    // A failed delete rolls back every delete before it. An id with no row deletes nothing without
    // failing, and an empty list commits an empty transaction.
    if (!db.transaction()) {
        return Failure(what, db.lastError());
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM measurement WHERE id = ?"));
    for (qint64 id : ids) {
        q.addBindValue(id);
        if (!q.exec()) {
            return RolledBack(db, Failure(what, q.lastError()));
        }
    }
    if (!db.commit()) {
        return RolledBack(db, Failure(what, db.lastError()));
    }
    return {};
}

ArchiveResult<std::vector<ArchiveEntry>> CArchive::Fetch(const ArchiveFilter& filter,
                                                         const ArchiveSort& sort, int offset,
                                                         int limit) {
    // offset and limit pass straight to QueryPage, which pages the rows.
    return QueryPage(QSqlDatabase::database(m_strConnection, false), m_engine, filter, sort, offset,
                     limit);
}

ArchiveResult<ArchiveEntry> CArchive::FetchOne(qint64 id) {
    return QueryOne(QSqlDatabase::database(m_strConnection, false), m_engine, id);
}

ArchiveResult<qint64> CArchive::Count(const ArchiveFilter& filter) {
    return QueryCount(QSqlDatabase::database(m_strConnection, false), m_engine, filter);
}

ArchiveResult<QString> CArchive::IntegrityCheck() {
    // A PostgreSQL archive reports "ok" without running any check.
    if (m_engine != ArchiveEngine::SQLite) {
        return QStringLiteral("ok");
    }
    QSqlQuery q(QSqlDatabase::database(m_strConnection, false));
    if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
        return Failure(QCoreApplication::translate("CArchive", "无法检查档案"), q.lastError());
    }
    QStringList lines;
    // integrity_check returns the single row "ok" when the file is sound, otherwise one row for
    // each problem. The rows are joined with newlines.
    while (q.next()) {
        lines << q.value(0).toString();
    }
    return lines.join(QLatin1Char('\n'));
}

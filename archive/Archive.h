#pragma once
// CArchive: the measurement archive, on an SQLite file (the default) or on a PostgreSQL
// server shared by a team, through Qt SQL. Opening brings the schema up to date; every write
// is one transaction; an instrument record read twice is kept once. Used from one thread.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/ArchiveEntry.h"
#include "archive/ArchiveResult.h"

class QSqlDatabase;

enum class ArchiveEngine { SQLite, PostgreSQL };

// What the table shows: a text found in the location, device number or tester (any case for
// Latin letters), an inclusive range of instrument dates, an exact location or device
// number; empty parts do not filter.
struct ArchiveFilter {
    QString text;
    QDateTime from;
    QDateTime to;
    // Exact location or device number (the trend of one place or one device).
    QString location;
    QString deviceNumber;
    // Exact test item code (a trend compares like with like); 0 for any.
    uint8_t testItem = 0;
};

// Columns a query can be sorted by.
enum class ArchiveSortKey {
    MeasuredAt,
    Location,
    DeviceNumber,
    Tester,
    TestItem,
    Zx,
    Rx,
    Vx,
    Ix,
    Phi,
    F1,
    F2,
    Current,
};

struct ArchiveSort {
    ArchiveSortKey key = ArchiveSortKey::MeasuredAt;
    bool descending = true;
};

// What storing one entry did: an entry already there (a record read twice) is not stored
// again.
enum class InsertOutcome { Added, Duplicate };

class CArchive {
public:
    // Opens the archive named by target: a postgresql:// (or postgres://) URL, or the path of
    // an SQLite file (created with its folder when missing), and brings its schema up to date.
    static ArchiveResult<std::unique_ptr<CArchive>> Open(const QString& target);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    ArchiveEngine Engine() const { return m_engine; }
    const QString& Target() const { return m_target; }
    // The schema version the archive is at.
    ArchiveResult<int> SchemaVersion() const;
    // False once the connection is found broken (a server gone away).
    bool IsUsable() const;

    // Stores one entry (its id is set when added).
    ArchiveResult<InsertOutcome> Insert(ArchiveEntry& entry);
    // Stores entries in one transaction: all or none; duplicates are skipped. The number
    // added.
    ArchiveResult<int> InsertAll(std::vector<ArchiveEntry>& entries);
    // Deletes the entries with these ids, in one transaction.
    ArchiveStatus Remove(const std::vector<qint64>& ids);

    // Entries matching the filter in the given order, limit rows from offset.
    ArchiveResult<std::vector<ArchiveEntry>> Fetch(const ArchiveFilter& filter,
                                                   const ArchiveSort& sort, int offset, int limit);
    // The entry with this id (ArchiveFault::NotFound when there is none).
    ArchiveResult<ArchiveEntry> FetchOne(qint64 id);
    // Number of entries matching the filter.
    ArchiveResult<qint64> Count(const ArchiveFilter& filter = {});

    // Runs SQLite's integrity check: "ok" when sound (PostgreSQL: always "ok"), else what it
    // found.
    ArchiveResult<QString> IntegrityCheck();

    // The Qt SQL connection name (for tests and tools that run their own statements).
    const QString& ConnectionName() const { return m_strConnection; }

private:
    CArchive(ArchiveEngine engine, QString target, QString connection);

    ArchiveEngine m_engine;
    QString m_target;
    QString m_strConnection;
};

// The archive file in a folder: <folder>/archive.sqlite.
QString ArchiveFileIn(const QString& folder);
// True for a postgresql:// or postgres:// target.
bool IsPostgresTarget(const QString& target);
// The target as it may be printed or shown: a server's URL without its password.
QString ShownArchiveTarget(const QString& target);

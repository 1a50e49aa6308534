#pragma once
// The rows of the measurement table: the columns a query reads, by name; reading an entry
// from them; and the writer that stores entries into the current transaction, each memo text
// once in memo_text.

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <optional>
#include <vector>

#include "archive/ArchiveEntry.h"
#include "archive/ArchiveResult.h"
#include "archive/ArchiveValues.h"

class QSqlDatabase;
enum class ArchiveEngine;

// The kinds of memo_text.
enum class TextKind { Location = 1, DeviceNumber = 2, Tester = 3 };

// The columns of a measurement as every query selects them (EntryColumnsSql), in this order.
// The layouts of the older schema versions that the migration reads keep the same positions.
enum class EntryColumn {
    Id,
    Source,
    MeasuredAt,
    PcTime,
    DeviceNumber,
    Tester,
    Location,
    TestItem,
    Current,
    Mode,
    Frequency,
    Spacing,
    DistanceA,
    DistanceB,
    Zx,
    Rx,
    Vx,
    Rho,
    Ix,
    Phi,
    F1,
    F2,
    RecordNumber,
    EntryKey,
    ExactValues,  // version 3 only
};

// The value of a column of the current row.
QVariant ColumnValue(const QSqlQuery& q, EntryColumn column);

// The select list of a measurement m with its texts (joined by EntryTextJoinsSql).
QString EntryColumnsSql(ArchiveEngine engine);
// The joins of the three texts of a measurement m (aliases d, t and l).
QString EntryTextJoinsSql();

// The entry without its measured values (the columns up to DistanceB).
ArchiveEntry EntryHeadOf(const QSqlQuery& q);
// The entry with its values (Zx, Rx, Vx or ρ, Ix, φ) and the columns after them.
ArchiveEntry EntryWithValues(const QSqlQuery& q, ArchiveEntry e, const RowValues& values);
// A row of the current layout.
ArchiveEntry EntryOf(const QSqlQuery& q);

// Times pass between the program and the archive as seconds since 1970 (the instrument's
// wall clock read as UTC). A server keeps them as timestamp (the instrument's date) and
// timestamptz (the PC's time): these are the SQL of a parameter given in seconds, and of a
// column read as seconds.
QString InstrumentTimeParameter(ArchiveEngine engine);
QString PcTimeParameter(ArchiveEngine engine);
QString SecondsOfColumn(ArchiveEngine engine, const QString& column);
QVariant SecondsOf(const QDateTime& time);
QDateTime TimeOfSeconds(const QVariant& v);
// SQLite keeps no NaN: it is stored as NULL, and NULL reads back as NaN.
double RealOf(const QVariant& v);

// Writes measurements into the current transaction: each memo text once in memo_text, the
// row with the ids of its texts. In an SQLite file a keyed entry already there (same key,
// same instrument date) is skipped; a server's unique index does the same. withIds keeps the
// ids the entries have (moving rows between layouts).
class RowWriter {
public:
    RowWriter(const QSqlDatabase& db, ArchiveEngine engine, bool withIds);

    ArchiveStatus Prepare();
    // Stores the entries, many rows a statement; the id of each stored row, 0 for a
    // duplicate.
    ArchiveResult<std::vector<qint64>> WriteAll(const std::vector<ArchiveEntry>& entries);

private:
    static constexpr int kBatchRows = 100;
    QString InsertSql(int rows) const;
    ArchiveStatus Bind(QSqlQuery& insert, const ArchiveEntry& e);
    // Whether the archive holds an entry with e's key and instrument date.
    ArchiveResult<bool> IsKnown(const ArchiveEntry& e);
    ArchiveResult<qint64> TextId(TextKind kind, const QString& text);

    ArchiveEngine m_engine;
    bool m_withIds;
    QSqlQuery m_insertOne;
    QSqlQuery m_insertBatch;
    QSqlQuery m_findDated;
    QSqlQuery m_findUndated;
    QSqlQuery m_findText;
    QSqlQuery m_addText;
    QHash<QPair<int, QString>, qint64> m_texts;
};

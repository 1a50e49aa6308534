/*
 * Converts between measurement rows and ArchiveEntry in both directions. For reading,
 * EntryColumnsSql builds a select list whose positions equal the EntryColumn values, and
 * EntryHeadOf, EntryWithValues and EntryOf read a row by those positions. For writing, RowWriter
 * prepares its six statements in Prepare, which must run before WriteAll. WriteAll drops
 * duplicates on SQLite, resolves each memo text to an id through TextId and its per-writer cache,
 * and binds rows in batches or one at a time. It then maps the ids that come back onto the entries
 * by their keys.
 */
#include "archive/ArchiveRows.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "archive/Archive.h"
#include "archive/ArchiveFailure.h"

namespace {

// The columns of EntryColumn, in its order, after the id and the two times.
constexpr const char* kColumnsAfterTimes =
    "d.text, t.text, l.text, m.test_item, m.current_code, m.mode_code, m.frequency_code, "
    "m.spacing_code, m.distance_a, m.distance_b, m.zx_ohm, m.rx_ohm, m.vx_volt, m.rho_ohm_m, "
    "m.ix_ampere, m.phi_degree, m.f1_hz, m.f2_hz, m.record_number, m.entry_key";
// The aliases d, t and l must match the d.text, t.text and l.text in kColumnsAfterTimes, or the
// select list names unknown tables.
constexpr const char* kTextJoins =
    " JOIN memo_text d ON d.id = m.device_number_id"
    " JOIN memo_text t ON t.id = m.tester_id JOIN memo_text l ON l.id = m.location_id";
// The columns a row is written with (after its id).
constexpr const char* kStoredColumns =
    "source, measured_at, pc_time, device_number_id, tester_id, location_id, test_item, "
    "current_code, mode_code, frequency_code, spacing_code, distance_a, distance_b, zx_ohm, "
    "rx_ohm, vx_volt, rho_ohm_m, ix_ampere, phi_degree, f1_hz, f2_hz, record_number, entry_key";
// Must equal the number of names in kStoredColumns. InsertSql builds this many placeholders (one
// more with ids), and Bind must add exactly that many values in the same order.
constexpr int kStoredColumnCount = 23;

// The one translated message that every RowWriter failure carries, with the driver's error beside
// it.
QString WriteFailed() {
    return QCoreApplication::translate("CArchive", "无法写入档案");
}

// An empty optional becomes a NULL of the given type, so the driver still binds a typed NULL.
template <typename T>
QVariant Optional(const std::optional<T>& value, QMetaType type) {
    return value ? QVariant::fromValue(*value) : QVariant(type);
}

// NaN is bound as a NULL double, because SQLite keeps no NaN; RealOf turns that NULL back into
// NaN.
QVariant Real(double value) {
    return std::isnan(value) ? QVariant(QMetaType::fromType<double>()) : QVariant(value);
}
// Both an absent value and NaN are bound as NULL.
QVariant Real(const std::optional<double>& value) {
    return value ? Real(*value) : QVariant(QMetaType::fromType<double>());
}

// The code is widened to int before binding; an absent code becomes a NULL int.
QVariant SmallCode(const std::optional<uint8_t>& code) {
    return code ? QVariant(static_cast<int>(*code)) : QVariant(QMetaType::fromType<int>());
}

// NULL gives no value; otherwise the column is read as a 64-bit integer and cast to T.
template <typename T>
std::optional<T> OptionalOf(const QVariant& v) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return static_cast<T>(v.toLongLong());
}

}  // namespace

// Depends on the select list keeping the EntryColumn order; for example, Zx is position 14.
QVariant ColumnValue(const QSqlQuery& q, EntryColumn column) {
    return q.value(static_cast<int>(column));
}

// Fills positions 0 to 23: the id, the source, the two times as seconds, and then
// kColumnsAfterTimes. ExactValues (24) is not part of this list.
QString EntryColumnsSql(ArchiveEngine engine) {
    return QStringLiteral("m.id, m.source, %1, %2, %3")
        .arg(SecondsOfColumn(engine, QStringLiteral("m.measured_at")),
             SecondsOfColumn(engine, QStringLiteral("m.pc_time")),
             QString::fromLatin1(kColumnsAfterTimes));
}

// On PostgreSQL, to_timestamp gives an instant, and AT TIME ZONE 'UTC' turns it into a zoneless
// timestamp holding the UTC wall clock, which is how the instrument's date is kept. SQLite takes
// the seconds as they are.
QString InstrumentTimeParameter(ArchiveEngine engine) {
    return engine == ArchiveEngine::PostgreSQL
               ? QStringLiteral("(to_timestamp(?) AT TIME ZONE 'UTC')")
               : QStringLiteral("?");
}

// The PC's time goes into a timestamptz column, so the instant from to_timestamp is stored without
// conversion.
QString PcTimeParameter(ArchiveEngine engine) {
    return engine == ArchiveEngine::PostgreSQL ? QStringLiteral("to_timestamp(?)")
                                               : QStringLiteral("?");
}

// On PostgreSQL the column is read back as whole epoch seconds, so both engines return the same
// integer that SecondsOf wrote.
QString SecondsOfColumn(ArchiveEngine engine, const QString& column) {
    return engine == ArchiveEngine::PostgreSQL
               ? QStringLiteral("CAST(EXTRACT(EPOCH FROM %1) AS BIGINT)").arg(column)
               : column;
}

QString EntryTextJoinsSql() {
    return QString::fromLatin1(kTextJoins);
}

// An invalid time binds as a typed NULL. Only measured_at may be NULL in the table; pc_time is NOT
// NULL.
QVariant SecondsOf(const QDateTime& time) {
    return time.isValid() ? QVariant(time.toSecsSinceEpoch())
                          : QVariant(QMetaType::fromType<qint64>());
}

// NULL reads back as an invalid QDateTime; any other value becomes a UTC time.
QDateTime TimeOfSeconds(const QVariant& v) {
    return v.isNull() ? QDateTime() : QDateTime::fromSecsSinceEpoch(v.toLongLong(), Qt::UTC);
}

double RealOf(const QVariant& v) {
    return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble();
}

// Reads columns Id through DistanceB. The three texts come from the joined memo_text rows, and the
// code columns are narrowed to uint8_t.
ArchiveEntry EntryHeadOf(const QSqlQuery& q) {
    using C = EntryColumn;
    ArchiveEntry e;
    e.id = ColumnValue(q, C::Id).toLongLong();
    e.source = static_cast<EntrySource>(ColumnValue(q, C::Source).toInt());
    e.measuredAt = TimeOfSeconds(ColumnValue(q, C::MeasuredAt));
    e.pcTime = TimeOfSeconds(ColumnValue(q, C::PcTime));
    e.deviceNumber = ColumnValue(q, C::DeviceNumber).toString();
    e.tester = ColumnValue(q, C::Tester).toString();
    e.location = ColumnValue(q, C::Location).toString();
    e.testItem = static_cast<uint8_t>(ColumnValue(q, C::TestItem).toInt());
    e.currentCode = static_cast<uint8_t>(ColumnValue(q, C::Current).toInt());
    e.modeCode = static_cast<uint8_t>(ColumnValue(q, C::Mode).toInt());
    e.frequencyCode = OptionalOf<uint8_t>(ColumnValue(q, C::Frequency));
    e.spacingCode = OptionalOf<uint8_t>(ColumnValue(q, C::Spacing));
    e.distanceA = OptionalOf<int>(ColumnValue(q, C::DistanceA));
    e.distanceB = OptionalOf<int>(ColumnValue(q, C::DistanceB));
    return e;
}

// values holds Zx, Rx, the third value, Ix and Phi in that order. Whether the third value lands in
// rhoOhmMetres or vxVolts depends on IsResistivity, so e must already carry its head columns. This
// lets a caller pass values decoded from another layout.
ArchiveEntry EntryWithValues(const QSqlQuery& q, ArchiveEntry e, const RowValues& values) {
    using C = EntryColumn;
    e.zxOhms = values[0];
    e.rxOhms = values[1];
    if (e.IsResistivity()) {
        e.rhoOhmMetres = values[2];
    } else {
        e.vxVolts = values[2];
    }
    e.ixAmperes = values[3];
    e.phiDegrees = values[4];
    // F1 and F2 are assigned only when the column is not NULL; otherwise the entry keeps its
    // defaults.
    if (const QVariant f1 = ColumnValue(q, C::F1); !f1.isNull()) {
        e.f1Hz = f1.toDouble();
    }
    if (const QVariant f2 = ColumnValue(q, C::F2); !f2.isNull()) {
        e.f2Hz = f2.toDouble();
    }
    e.recordNumber = OptionalOf<int>(ColumnValue(q, C::RecordNumber));
    e.entryKey = OptionalOf<qint64>(ColumnValue(q, C::EntryKey));
    return e;
}

// In the current layout the values are stored as plain doubles. The head is read first so that
// IsResistivity can choose between the Rho and Vx columns.
ArchiveEntry EntryOf(const QSqlQuery& q) {
    using C = EntryColumn;
    const ArchiveEntry e = EntryHeadOf(q);
    const auto real = [&q](EntryColumn column) { return RealOf(ColumnValue(q, column)); };
    return EntryWithValues(q, e,
                           {real(C::Zx), real(C::Rx), real(e.IsResistivity() ? C::Rho : C::Vx),
                            real(C::Ix), real(C::Phi)});
}

// The queries are tied to db but not yet prepared; Prepare has to run before WriteAll.
RowWriter::RowWriter(const QSqlDatabase& db, ArchiveEngine engine, bool withIds)
    : m_engine(engine),
      m_withIds(withIds),
      m_insertOne(db),
      m_insertBatch(db),
      m_findDated(db),
      m_findUndated(db),
      m_findText(db),
      m_addText(db) {}

// The insert of rows rows: the columns, a row of parameters (the times converted on a
// server) for each, and what comes back to tell the stored rows.
QString RowWriter::InsertSql(int rows) const {
    const QString idColumn = m_withIds ? QStringLiteral("id, ") : QString();
    QStringList parameters(kStoredColumnCount + (m_withIds ? 1 : 0), QStringLiteral("?"));
    const int times = m_withIds ? 2 : 1;  // after the source
    // Without ids, parameter 1 is measured_at and parameter 2 is pc_time. With ids, the leading id
    // moves them to 2 and 3.
    parameters[times] = InstrumentTimeParameter(m_engine);
    parameters[times + 1] = PcTimeParameter(m_engine);
    const QString row = QLatin1Char('(') + parameters.join(QStringLiteral(", ")) + QLatin1Char(')');
    // With kBatchRows at 100, the batch statement holds 100 tuples, which is 2300 placeholders
    // without ids.
    const QStringList values(rows, row);
    // On SQLite no conflict clause is added, because WriteAll has already dropped known entries.
    const QString conflict = m_engine == ArchiveEngine::PostgreSQL
                                 ? QStringLiteral(" ON CONFLICT (entry_key) DO NOTHING")
                                 : QString();
    // RETURNING id, entry_key is what lets WriteAll match the stored ids back to their entries.
    return QStringLiteral("INSERT INTO measurement (%1%2) VALUES %3%4 RETURNING id, entry_key")
        .arg(idColumn, QString::fromLatin1(kStoredColumns), values.join(QStringLiteral(", ")),
             conflict);
}

ArchiveStatus RowWriter::Prepare() {
    // The ON CONFLICT clause of m_addText relies on the UNIQUE (kind, text) constraint. When the
    // text already exists, the statement returns no row.
    const std::pair<QSqlQuery*, QString> statements[] = {
        {&m_insertOne, InsertSql(1)},
        {&m_insertBatch, InsertSql(kBatchRows)},
        {&m_findDated,
         QStringLiteral("SELECT 1 FROM measurement WHERE measured_at = ? AND entry_key = ?")},
        {&m_findUndated,
         QStringLiteral("SELECT 1 FROM measurement WHERE measured_at IS NULL AND entry_key = ?")},
        {&m_findText, QStringLiteral("SELECT id FROM memo_text WHERE kind = ? AND text = ?")},
        {&m_addText, QStringLiteral("INSERT INTO memo_text (kind, text) VALUES (?, ?) "
                                    "ON CONFLICT (kind, text) DO NOTHING RETURNING id")},
    };
    // Stops at the first statement that fails to prepare and reports its error.
    for (const auto& [query, sql] : statements) {
        if (!query->prepare(sql)) {
            return Failure(WriteFailed(), query->lastError());
        }
    }
    return {};
}

ArchiveResult<std::vector<qint64>> RowWriter::WriteAll(const std::vector<ArchiveEntry>& entries) {
    // Each entry starts at id 0; an entry that is skipped or not returned keeps that 0.
    std::vector<qint64> ids(entries.size(), 0);
    // The rows to store: in a file, an entry already there (or twice in this call) is left
    // out here; a server's unique index leaves it out itself.
    std::vector<std::size_t> rows;
    rows.reserve(entries.size());
    // Catches repeats within this one call, which IsKnown cannot see because the earlier entry is
    // not inserted yet. For example, two undated entries with key 7 both give (7, -1), and the
    // second is dropped.
    QSet<QPair<qint64, qint64>> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& e = entries[i];
        // The check runs only for keyed entries on SQLite when ids are not kept; every other entry
        // is written as it is.
        if (!m_withIds && m_engine == ArchiveEngine::SQLite && e.entryKey) {
            const QPair<qint64, qint64> identity(
                *e.entryKey, e.measuredAt.isValid() ? e.measuredAt.toSecsSinceEpoch() : -1);
            if (seen.contains(identity)) {
                continue;
            }
            seen.insert(identity);
            const ArchiveResult<bool> known = IsKnown(e);
            if (!known) {
                return known.Error();
            }
            if (*known) {
                continue;
            }
        }
        rows.push_back(i);
    }
    for (std::size_t done = 0; done < rows.size();) {
        // For example, 250 rows become two batches of 100, followed by 50 single-row inserts.
        const bool batch = rows.size() - done >= static_cast<std::size_t>(kBatchRows);
        const std::size_t count = batch ? kBatchRows : 1;
        QSqlQuery& insert = batch ? m_insertBatch : m_insertOne;
        for (std::size_t k = 0; k < count; ++k) {
            // Values are added by position, so the count entries together fill all the statement's
            // placeholders.
            if (const ArchiveStatus bound = Bind(insert, entries[rows[done + k]]); !bound) {
                return bound.Error();
            }
        }
        if (!insert.exec()) {
            return Failure(WriteFailed(), insert.lastError());
        }
        // The stored rows come back with their keys. A row without a key cannot conflict,
        // and the ids grow in the order of the rows.
        QHash<qint64, qint64> byKey;
        std::vector<qint64> unkeyed;
        while (insert.next()) {
            const QVariant key = insert.value(1);
            if (key.isNull()) {
                unkeyed.push_back(insert.value(0).toLongLong());
            } else {
                byKey.insert(key.toLongLong(), insert.value(0).toLongLong());
            }
        }
        // Releases the results so the prepared statement can run again for the next batch.
        insert.finish();
        // Sorted keyless ids are handed out in statement order. For example, returned ids 105 and
        // 103 give 103 to the first keyless entry and 105 to the second.
        std::sort(unkeyed.begin(), unkeyed.end());
        std::size_t nextUnkeyed = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const ArchiveEntry& e = entries[rows[done + k]];
            if (!e.entryKey) {
                // If fewer keyless ids came back than there are keyless entries, the rest get 0.
                ids[rows[done + k]] = nextUnkeyed < unkeyed.size() ? unkeyed[nextUnkeyed++] : 0;
            } else {
                // A server that skipped a duplicate returned nothing for it.
                ids[rows[done + k]] = byKey.take(*e.entryKey);
            }
        }
        done += count;
    }
    return ids;
}

// All three text ids are resolved, which may add memo_text rows, before any value of this entry is
// bound. Each value must follow the column order of kStoredColumns.
ArchiveStatus RowWriter::Bind(QSqlQuery& insert, const ArchiveEntry& e) {
    const ArchiveResult<qint64> device = TextId(TextKind::DeviceNumber, e.deviceNumber);
    const ArchiveResult<qint64> tester = TextId(TextKind::Tester, e.tester);
    const ArchiveResult<qint64> location = TextId(TextKind::Location, e.location);
    for (const ArchiveResult<qint64>* id : {&device, &tester, &location}) {
        if (!*id) {
            return id->Error();
        }
    }
    // The id comes first, matching the "id, " that InsertSql puts before the stored columns.
    if (m_withIds) {
        insert.addBindValue(e.id);
    }
    insert.addBindValue(static_cast<int>(e.source));
    insert.addBindValue(SecondsOf(e.measuredAt));
    insert.addBindValue(SecondsOf(e.pcTime));
    insert.addBindValue(*device);
    insert.addBindValue(*tester);
    insert.addBindValue(*location);
    insert.addBindValue(static_cast<int>(e.testItem));
    insert.addBindValue(static_cast<int>(e.currentCode));
    insert.addBindValue(static_cast<int>(e.modeCode));
    insert.addBindValue(SmallCode(e.frequencyCode));
    insert.addBindValue(SmallCode(e.spacingCode));
    insert.addBindValue(Optional(e.distanceA, QMetaType::fromType<int>()));
    insert.addBindValue(Optional(e.distanceB, QMetaType::fromType<int>()));
    insert.addBindValue(Real(e.zxOhms));
    insert.addBindValue(Real(e.rxOhms));
    insert.addBindValue(Real(e.vxVolts));
    insert.addBindValue(Real(e.rhoOhmMetres));
    insert.addBindValue(Real(e.ixAmperes));
    insert.addBindValue(Real(e.phiDegrees));
    insert.addBindValue(Real(e.f1Hz));
    insert.addBindValue(Real(e.f2Hz));
    insert.addBindValue(Optional(e.recordNumber, QMetaType::fromType<int>()));
    insert.addBindValue(Optional(e.entryKey, QMetaType::fromType<qint64>()));
    return {};
}

// Requires e.entryKey to be set, since it is dereferenced. The date is compared as epoch seconds
// because the file stores measured_at as BIGINT.
ArchiveResult<bool> RowWriter::IsKnown(const ArchiveEntry& e) {
    const bool dated = e.measuredAt.isValid();
    // An undated entry needs its own statement, because "= ?" never matches a NULL measured_at.
    QSqlQuery& find = dated ? m_findDated : m_findUndated;
    if (dated) {
        find.addBindValue(e.measuredAt.toSecsSinceEpoch());
    }
    find.addBindValue(*e.entryKey);
    if (!find.exec()) {
        return Failure(WriteFailed(), find.lastError());
    }
    // Only whether a row exists matters; its value is not read.
    const bool known = find.next();
    find.finish();
    return known;
}

// Results are cached per writer under (kind, text), so each distinct text reaches the database at
// most once per writer.
ArchiveResult<qint64> RowWriter::TextId(TextKind kind, const QString& text) {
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
            return Failure(WriteFailed(), q->lastError());
        }
        if (q->next()) {
            const qint64 id = q->value(0).toLongLong();
            q->finish();
            m_texts.insert(cacheKey, id);
            return id;
        }
        q->finish();
    }
    // Reached only when all three steps returned no row.
    return Failure(WriteFailed(), QStringLiteral("memo text not stored"));
}

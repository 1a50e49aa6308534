// Bringing an archive to the current version: the version is read first, outside any
// transaction, so that opening a current archive needs no privilege beyond reading. Else one
// transaction holds a lock that serialises every program migrating the same archive
// (BEGIN IMMEDIATE on a file, an advisory lock on a server), reads the version again inside
// it, and either makes the tables (an empty database) or moves the rows of an older version
// into the tables of the current one, a chunk at a time.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "archive/Archive.h"
#include "archive/ArchiveFailure.h"
#include "archive/ArchiveRows.h"
#include "archive/ArchiveSchema.h"
#include "archive/ArchiveValues.h"

namespace {

// The advisory lock every program migrating a server's archive takes (an arbitrary number
// of our own: "QRXA").
constexpr qint64 kMigrationLock = 0x51525841;
constexpr int kMoveChunk = 5000;

// The rows of versions 1 and 2 (texts in the row, values as 8-byte reals) and of version 3
// (texts in memo_text, values as ordered float keys with the exact values as text beside),
// in the positions of EntryColumn; "old" is the renamed table.
constexpr const char* kVersion2Rows =
    "SELECT id, source, measured_at, pc_time, device_number, tester, location, test_item, "
    "current_code, mode_code, frequency_code, spacing_code, distance_a, distance_b, zx_ohm, "
    "rx_ohm, vx_volt, rho_ohm_m, ix_ampere, phi_degree, f1_hz, f2_hz, record_number, entry_key "
    "FROM measurement_old WHERE id > ? ORDER BY id LIMIT ?";
constexpr const char* kVersion3Rows =
    "SELECT m.id, m.source, m.measured_at, m.pc_time, d.text, t.text, l.text, m.test_item, "
    "m.current_code, m.mode_code, m.frequency_code, m.spacing_code, m.distance_a, m.distance_b, "
    "m.zx_key, m.rx_key, m.vx_key, m.rho_key, m.ix_key, m.phi_key, m.f1_hz, m.f2_hz, "
    "m.record_number, m.entry_key, m.exact_values FROM measurement_old m "
    "JOIN memo_text d ON d.id = m.device_number_id JOIN memo_text t ON t.id = m.tester_id "
    "JOIN memo_text l ON l.id = m.location_id WHERE m.id > ? ORDER BY m.id LIMIT ?";

ArchiveEntry EntryOfVersion3(const QSqlQuery& q) {
    using C = EntryColumn;
    const ArchiveEntry e = EntryHeadOf(q);
    const auto key = [&q](EntryColumn column) { return ValueOfKey(ColumnValue(q, column)); };
    RowValues values = {key(C::Zx), key(C::Rx), key(e.IsResistivity() ? C::Rho : C::Vx), key(C::Ix),
                        key(C::Phi)};
    if (const QVariant exact = ColumnValue(q, C::ExactValues); !exact.isNull()) {
        if (const std::optional<RowValues> parsed = ParseExactValues(exact.toString())) {
            values = *parsed;
        }
    }
    return EntryWithValues(q, e, values);
}

ArchiveStatus Run(QSqlQuery& q, const QStringList& statements) {
    for (const QString& statement : statements) {
        if (!q.exec(statement)) {
            return Failure({}, q.lastError());
        }
    }
    return {};
}

// Moves the rows of measurement_old (of version from) into the new tables, ids kept.
ArchiveStatus MoveRows(QSqlDatabase& db, ArchiveEngine engine, int from) {
    RowWriter writer(db, engine, true);
    if (const ArchiveStatus prepared = writer.Prepare(); !prepared) {
        return prepared;
    }
    const bool version3 = from == 3;
    QSqlQuery rows(db);
    if (!rows.prepare(QString::fromLatin1(version3 ? kVersion3Rows : kVersion2Rows))) {
        return Failure({}, rows.lastError());
    }
    qint64 last = -1;
    for (;;) {
        // A chunk is read whole before it is written: a server connection runs one
        // statement at a time.
        rows.addBindValue(last);
        rows.addBindValue(kMoveChunk);
        if (!rows.exec()) {
            return Failure({}, rows.lastError());
        }
        std::vector<ArchiveEntry> entries;
        while (rows.next()) {
            entries.push_back(version3 ? EntryOfVersion3(rows) : EntryOf(rows));
        }
        if (rows.lastError().isValid()) {
            return Failure({}, rows.lastError());
        }
        rows.finish();
        if (const auto written = writer.WriteAll(entries); !written) {
            return written.Error();
        }
        if (static_cast<int>(entries.size()) < kMoveChunk) {
            break;
        }
        last = entries.back().id;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("DROP TABLE measurement_old"))) {
        return Failure({}, q.lastError());
    }
    // The planner learns the moved table at once rather than at the next autovacuum.
    if (engine == ArchiveEngine::PostgreSQL && !q.exec(QStringLiteral("ANALYZE measurement"))) {
        return Failure({}, q.lastError());
    }
    // A server's id sequences continue after the ids there.
    if (engine == ArchiveEngine::PostgreSQL) {
        for (const char* table : {"measurement", "memo_text"}) {
            if (!q.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), "
                                       "COALESCE(MAX(id), 0) + 1, false) FROM %1")
                            .arg(QLatin1String(table)))) {
                return Failure({}, q.lastError());
            }
        }
    }
    return {};
}

// The steps inside the migration's transaction, from version from.
ArchiveStatus Upgrade(QSqlDatabase& db, ArchiveEngine engine, int from) {
    QSqlQuery q(db);
    if (from == 0) {
        return Run(q, ArchiveTables(engine));
    }
    // The old table steps aside with its indexes (index names are the database's, not the
    // table's) and, on a server, its id sequence.
    QStringList aside = {
        QStringLiteral("DROP INDEX IF EXISTS measurement_measured_at"),
        QStringLiteral("DROP INDEX IF EXISTS measurement_browse"),
        QStringLiteral("DROP INDEX IF EXISTS measurement_entry_key"),
        QStringLiteral("ALTER TABLE measurement RENAME TO measurement_old"),
    };
    if (engine == ArchiveEngine::PostgreSQL) {
        aside << QStringLiteral(
            "ALTER SEQUENCE IF EXISTS measurement_id_seq RENAME TO measurement_old_id_seq");
    }
    if (const ArchiveStatus done = Run(q, aside + ArchiveTables(engine)); !done) {
        return done;
    }
    return MoveRows(db, engine, from);
}

ArchiveStatus BeginMigration(QSqlDatabase& db, ArchiveEngine engine) {
    QSqlQuery q(db);
    if (engine == ArchiveEngine::SQLite) {
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            return Failure(QCoreApplication::translate("CArchive", "无法升级档案"), q.lastError());
        }
        return {};
    }
    if (!db.transaction()) {
        return Failure(QCoreApplication::translate("CArchive", "无法升级档案"), db.lastError());
    }
    if (!q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kMigrationLock))) {
        const QSqlError error = q.lastError();
        db.rollback();
        return Failure(QCoreApplication::translate("CArchive", "无法升级档案"), error);
    }
    return {};
}

ArchiveError TooNew(int version) {
    return Failure(
        QCoreApplication::translate("CArchive", "档案版本 %1 比本程序认识的版本 %2 新，请更新程序")
            .arg(version)
            .arg(kArchiveVersion));
}

}  // namespace

ArchiveResult<int> ReadSchemaVersion(const QSqlDatabase& db, ArchiveEngine engine) {
    const QString what = QCoreApplication::translate("CArchive", "无法读取档案版本");
    QSqlQuery q(db);
    // Whether the table is there, asked of the catalogue: a failed statement would end a
    // server's transaction.
    const QString exists = engine == ArchiveEngine::SQLite
                               ? QStringLiteral(
                                     "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                     "name = 'schema_version'")
                               : QStringLiteral(
                                     "SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE tablename = "
                                     "'schema_version' AND schemaname = current_schema()");
    if (!q.exec(exists) || !q.next()) {
        return Failure(what, q.lastError());
    }
    if (q.value(0).toInt() == 0) {
        return 0;
    }
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version")) ||
        !q.next()) {
        return Failure(what, q.lastError());
    }
    return q.value(0).toInt();
}

ArchiveStatus MigrateArchive(QSqlDatabase& db, ArchiveEngine engine) {
    const ArchiveResult<int> before = ReadSchemaVersion(db, engine);
    if (!before) {
        return before.Error();
    }
    if (*before == kArchiveVersion) {
        return {};
    }
    if (*before > kArchiveVersion) {
        return TooNew(*before);
    }
    if (const ArchiveStatus begun = BeginMigration(db, engine); !begun) {
        return begun;
    }
    QSqlQuery q(db);
    ArchiveStatus step;
    int from = 0;
    if (!q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))) {
        step = Failure({}, q.lastError());
    } else if (const ArchiveResult<int> inside = ReadSchemaVersion(db, engine); !inside) {
        step = inside.Error();
    } else {
        from = *inside;
    }
    if (step && from > kArchiveVersion) {
        step = TooNew(from);
    }
    // Another program may have done it meanwhile.
    const bool needed = step && from < kArchiveVersion;
    if (needed) {
        step = Upgrade(db, engine, from);
        if (step && !q.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)")
                                .arg(kArchiveVersion))) {
            step = Failure({}, q.lastError());
        }
    }
    if (step && !db.commit()) {
        step = Failure({}, db.lastError());
    }
    if (!step) {
        db.rollback();
        const QString what = from == 0
                                 ? QCoreApplication::translate("CArchive", "无法建立档案")
                                 : QCoreApplication::translate("CArchive", "无法升级档案到版本 %1")
                                       .arg(kArchiveVersion);
        return Failure(what, step.ErrorText(), step.Fault());
    }
    // A file whose rows were moved gives the old table's pages back (best effort: the archive
    // is sound and complete either way).
    if (needed && from > 0 && engine == ArchiveEngine::SQLite) {
        q.exec(QStringLiteral("VACUUM"));
    }
    return {};
}

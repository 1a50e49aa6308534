// Running the migrations of ArchiveSchema.cpp, and moving the rows of version 2 into the
// tables of version 3.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "archive/Archive.h"
#include "archive/ArchiveFailure.h"
#include "archive/ArchiveRows.h"
#include "archive/ArchiveSchema.h"

namespace {

// A row of schema version 2, which held the texts and the values as 8-byte reals, in the
// positions of EntryColumn.
constexpr const char* kVersion2Columns =
    "id, source, measured_at, pc_time, device_number, tester, location, test_item, "
    "current_code, mode_code, frequency_code, spacing_code, distance_a, distance_b, zx_ohm, "
    "rx_ohm, vx_volt, rho_ohm_m, ix_ampere, phi_degree, f1_hz, f2_hz, record_number, entry_key";

ArchiveEntry EntryOfVersion2(const QSqlQuery& q) {
    using C = EntryColumn;
    const ArchiveEntry e = EntryHeadOf(q);
    const auto real = [&q](EntryColumn column) { return RealOf(ColumnValue(q, column)); };
    const RowValues values = {real(C::Zx), real(C::Rx), real(e.IsResistivity() ? C::Rho : C::Vx),
                              real(C::Ix), real(C::Phi)};
    return EntryWithValues(q, e, values);
}

// Moves the rows of a version 2 archive into the tables of version 3.
ArchiveStatus MoveVersion2Rows(QSqlDatabase& db, ArchiveEngine engine) {
    RowWriter writer(db, engine, true);
    if (const ArchiveStatus prepared = writer.Prepare(); !prepared) {
        return prepared;
    }
    // Read whole before writing: a server connection runs one statement at a time.
    std::vector<ArchiveEntry> entries;
    {
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        if (!rows.exec(QStringLiteral("SELECT %1 FROM measurement_v2 ORDER BY id")
                           .arg(QString::fromLatin1(kVersion2Columns)))) {
            return Failure(rows.lastError().text());
        }
        while (rows.next()) {
            entries.push_back(EntryOfVersion2(rows));
        }
        if (rows.lastError().isValid()) {
            return Failure(rows.lastError().text());
        }
    }
    for (const ArchiveEntry& e : entries) {
        if (const ArchiveResult<qint64> written = writer.Write(e); !written) {
            return written.Error();
        }
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("DROP TABLE measurement_v2"))) {
        return Failure(q.lastError().text());
    }
    // A server's id sequence continues after the ids moved.
    if (engine == ArchiveEngine::PostgreSQL &&
        !q.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('measurement', 'id'), "
                               "COALESCE(MAX(id), 0) + 1, false) FROM measurement"))) {
        return Failure(q.lastError().text());
    }
    return {};
}

}  // namespace

ArchiveResult<int> ReadSchemaVersion(const QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !q.next()) {
        return Failure(QStringLiteral("无法读取档案版本"), q.lastError());
    }
    return q.value(0).toInt();
}

ArchiveStatus MigrateArchive(QSqlDatabase& db, ArchiveEngine engine) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))) {
        return Failure(QStringLiteral("无法建立档案"), q.lastError());
    }
    const std::vector<QStringList> migrations = ArchiveMigrations(engine);
    const ArchiveResult<int> read = ReadSchemaVersion(db);
    if (!read) {
        return read.Error();
    }
    const int current = *read;
    if (current > static_cast<int>(migrations.size())) {
        return Failure(QStringLiteral("档案版本 %1 比本程序认识的版本 %2 新，请更新程序")
                           .arg(current)
                           .arg(migrations.size()));
    }
    for (int version = current; version < static_cast<int>(migrations.size()); ++version) {
        if (!db.transaction()) {
            return Failure(QStringLiteral("无法升级档案"), db.lastError());
        }
        ArchiveStatus step;
        for (const QString& statement : migrations[version]) {
            if (!q.exec(statement)) {
                step = Failure(q.lastError().text());
                break;
            }
        }
        if (step && version + 1 == kMovedRowsVersion) {
            step = MoveVersion2Rows(db, engine);
        }
        if (step) {
            q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
            q.addBindValue(version + 1);
            if (!q.exec()) {
                step = Failure(q.lastError().text());
            }
        }
        if (step && !db.commit()) {
            step = Failure(db.lastError().text());
        }
        if (!step) {
            db.rollback();
            return Failure(QStringLiteral("无法升级档案到版本 %1").arg(version + 1),
                           step.ErrorText());
        }
    }
    // A file whose rows were moved gives the old table's pages back (best effort: the archive
    // is sound and complete either way).
    if (engine == ArchiveEngine::SQLite && current > 0 && current < kMovedRowsVersion) {
        q.exec(QStringLiteral("VACUUM"));
    }
    return {};
}

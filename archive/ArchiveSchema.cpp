#include "archive/ArchiveSchema.h"

#include "archive/Archive.h"

std::vector<QStringList> ArchiveMigrations(ArchiveEngine engine) {
    const QString key = engine == ArchiveEngine::SQLite ? QStringLiteral("INTEGER PRIMARY KEY")
                                                        : QStringLiteral("BIGSERIAL PRIMARY KEY");
    // Version 1. Times are seconds since 1970: measured_at the instrument's wall-clock time
    // read as UTC, pc_time true UTC. Values in Ω, V, Ωm, A, degrees and Hz; a value that is
    // not a number is stored as NULL (SQLite has no NaN).
    const QStringList v1 = {
        QStringLiteral("CREATE TABLE measurement ("
                       " id %1,"
                       " source SMALLINT NOT NULL,"
                       " measured_at BIGINT,"
                       " pc_time BIGINT NOT NULL,"
                       " device_number TEXT NOT NULL,"
                       " tester TEXT NOT NULL,"
                       " location TEXT NOT NULL,"
                       " test_item SMALLINT NOT NULL,"
                       " current_code SMALLINT NOT NULL,"
                       " mode_code SMALLINT NOT NULL,"
                       " frequency_code SMALLINT,"
                       " spacing_code SMALLINT,"
                       " distance_a INTEGER,"
                       " distance_b INTEGER,"
                       " zx_ohm DOUBLE PRECISION,"
                       " rx_ohm DOUBLE PRECISION,"
                       " vx_volt DOUBLE PRECISION,"
                       " rho_ohm_m DOUBLE PRECISION,"
                       " ix_ampere DOUBLE PRECISION,"
                       " phi_degree DOUBLE PRECISION,"
                       " f1_hz DOUBLE PRECISION,"
                       " f2_hz DOUBLE PRECISION,"
                       " record_number SMALLINT,"
                       " entry_key BIGINT UNIQUE)")
            .arg(key),
        QStringLiteral("CREATE INDEX measurement_measured_at ON measurement (measured_at, id)"),
    };
    // Version 2. The browsing index carries the three texts: a text filter reads the index
    // alone, in date order, without visiting the table for the rows it rejects.
    const QStringList v2 = {
        QStringLiteral("DROP INDEX measurement_measured_at"),
        QStringLiteral("CREATE INDEX measurement_browse ON measurement "
                       "(measured_at, location, device_number, tester)"),
    };
    // Version 3: a smaller file. The three memo texts live once in memo_text (kind 1 location,
    // 2 device number, 3 tester) and a measurement refers to them by id; the browsing index
    // carries the ids, so a text filter is resolved on memo_text first and then reads the
    // index alone. The measured values are ordered single-float keys (ArchiveValues.h), with
    // exact_values holding a row's values as text when one is not a single float. The digest
    // key has no index of its own in a file: a duplicate has the same instrument date, so the
    // browsing index finds it (a server keeps a unique index: several writers share it). The
    // rows are moved from measurement_v2 by the program (CArchive::Migrate), which then drops
    // it.
    QStringList v3 = {
        QStringLiteral("CREATE TABLE memo_text ("
                       " id %1,"
                       " kind SMALLINT NOT NULL,"
                       " text TEXT NOT NULL,"
                       " UNIQUE (kind, text))")
            .arg(key),
        QStringLiteral("DROP INDEX measurement_browse"),
        QStringLiteral("ALTER TABLE measurement RENAME TO measurement_v2"),
    };
    if (engine == ArchiveEngine::PostgreSQL) {
        v3 << QStringLiteral("ALTER SEQUENCE measurement_id_seq RENAME TO measurement_v2_id_seq");
    }
    v3 << QStringLiteral(
              "CREATE TABLE measurement ("
              " id %1,"
              " source SMALLINT NOT NULL,"
              " measured_at BIGINT,"
              " pc_time BIGINT NOT NULL,"
              " device_number_id INTEGER NOT NULL,"
              " tester_id INTEGER NOT NULL,"
              " location_id INTEGER NOT NULL,"
              " test_item SMALLINT NOT NULL,"
              " current_code SMALLINT NOT NULL,"
              " mode_code SMALLINT NOT NULL,"
              " frequency_code SMALLINT,"
              " spacing_code SMALLINT,"
              " distance_a INTEGER,"
              " distance_b INTEGER,"
              " zx_key INTEGER,"
              " rx_key INTEGER,"
              " vx_key INTEGER,"
              " rho_key INTEGER,"
              " ix_key INTEGER,"
              " phi_key INTEGER,"
              " f1_hz DOUBLE PRECISION,"
              " f2_hz DOUBLE PRECISION,"
              " record_number SMALLINT,"
              " entry_key BIGINT,"
              " exact_values TEXT)")
              .arg(key)
       << QStringLiteral(
              "CREATE INDEX measurement_browse ON measurement "
              "(measured_at, location_id, device_number_id, tester_id)");
    if (engine == ArchiveEngine::PostgreSQL) {
        v3 << QStringLiteral(
            "CREATE UNIQUE INDEX measurement_entry_key ON measurement (entry_key)");
    }
    return {v1, v2, v3};
}

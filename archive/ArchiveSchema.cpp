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
    return {v1, v2};
}

#include "archive/ArchiveSchema.h"

#include "archive/Archive.h"
#include "protocol/Measurement.h"

namespace {

// The words of the test item codes, as an SQL CASE over column.
QString TestItemWords(const QString& column) {
    QString sql = QStringLiteral("CASE %1").arg(column);
    for (uint8_t code = 1; code <= 5; ++code) {
        sql += QStringLiteral(" WHEN %1 THEN '%2'")
                   .arg(code)
                   .arg(QString::fromStdString(TestItemName(static_cast<TestItem>(code))));
    }
    return sql + QStringLiteral(" END");
}

// The current of the current codes, "3 A", as an SQL CASE over column.
QString CurrentWords(const QString& column) {
    QString sql = QStringLiteral("CASE %1").arg(column);
    for (const TestCurrent current :
         {TestCurrent::A1, TestCurrent::A2, TestCurrent::A3, TestCurrent::A4, TestCurrent::A5}) {
        sql +=
            QStringLiteral(" WHEN %1 THEN '%2 A'").arg(Code(current)).arg(CurrentAmperes(current));
    }
    return sql + QStringLiteral(" END");
}

}  // namespace

QStringList ArchiveTables(ArchiveEngine engine) {
    const bool postgres = engine == ArchiveEngine::PostgreSQL;
    const QString key =
        postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    // The instrument's date is its wall clock without a zone; the PC's time is a true
    // instant. A server keeps them as timestamp and timestamptz; a file as seconds since
    // 1970 (the instrument's read as UTC), which keeps the rows and the browsing index small.
    const QString instrumentTime =
        postgres ? QStringLiteral("TIMESTAMP") : QStringLiteral("BIGINT");
    const QString pcTime = postgres ? QStringLiteral("TIMESTAMPTZ") : QStringLiteral("BIGINT");
    // How the view shows them: the server's own types, a file's as ISO 8601 text.
    const QString shownInstrumentTime =
        postgres ? QStringLiteral("m.measured_at")
                 : QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', m.measured_at, 'unixepoch')");
    const QString shownPcTime =
        postgres ? QStringLiteral("m.pc_time")
                 : QStringLiteral("strftime('%Y-%m-%dT%H:%M:%SZ', m.pc_time, 'unixepoch')");
    QStringList statements = {
        // The three memo texts, each once (kind 1 location, 2 device number, 3 tester).
        QStringLiteral("CREATE TABLE IF NOT EXISTS memo_text ("
                       " id %1,"
                       " kind SMALLINT NOT NULL,"
                       " text TEXT NOT NULL,"
                       " UNIQUE (kind, text))")
            .arg(key),
        // Values in Ω, V, Ωm, A, degrees and Hz as the instrument sent them (a single float
        // widens exactly); a value that is not a number is NULL.
        QStringLiteral("CREATE TABLE measurement ("
                       " id %1,"
                       " source SMALLINT NOT NULL,"
                       " measured_at %2,"
                       " pc_time %3 NOT NULL,"
                       " device_number_id BIGINT NOT NULL REFERENCES memo_text (id),"
                       " tester_id BIGINT NOT NULL REFERENCES memo_text (id),"
                       " location_id BIGINT NOT NULL REFERENCES memo_text (id),"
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
                       " entry_key BIGINT)")
            .arg(key, instrumentTime, pcTime),
        // The window's order and filters: a text filter is resolved on memo_text first and
        // then reads this index alone.
        QStringLiteral("CREATE INDEX measurement_browse ON measurement "
                       "(measured_at, location_id, device_number_id, tester_id)"),
        QStringLiteral("CREATE INDEX measurement_zx ON measurement (zx_ohm, id)"),
    };
    // A file finds a duplicate through the browsing index (a duplicate has the same
    // instrument date); a server, with several writers, keeps a unique index.
    if (postgres) {
        statements << QStringLiteral(
            "CREATE UNIQUE INDEX measurement_entry_key ON measurement (entry_key)");
    }
    statements << QStringLiteral(
                      "CREATE VIEW measurements AS SELECT"
                      " m.id AS id,"
                      " %1 AS measured_at,"
                      " l.text AS location,"
                      " d.text AS device_number,"
                      " t.text AS tester,"
                      " %3 AS test_item,"
                      " %4 AS test_current,"
                      " m.zx_ohm AS zx_ohm,"
                      " m.rx_ohm AS rx_ohm,"
                      " m.vx_volt AS vx_volt,"
                      " m.rho_ohm_m AS rho_ohm_m,"
                      " m.ix_ampere AS ix_ampere,"
                      " m.phi_degree AS phi_degree,"
                      " m.f1_hz AS f1_hz,"
                      " m.f2_hz AS f2_hz,"
                      " CASE m.source WHEN 0 THEN '测量' ELSE '仪器记录' END"
                      " AS source,"
                      " m.record_number AS record_number,"
                      " %2 AS pc_time"
                      " FROM measurement m"
                      " JOIN memo_text l ON l.id = m.location_id"
                      " JOIN memo_text d ON d.id = m.device_number_id"
                      " JOIN memo_text t ON t.id = m.tester_id")
                      .arg(shownInstrumentTime, shownPcTime,
                           TestItemWords(QStringLiteral("m.test_item")),
                           CurrentWords(QStringLiteral("m.current_code")));
    return statements;
}

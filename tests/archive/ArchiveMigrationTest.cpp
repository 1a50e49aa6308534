// Archives made with schema versions 1, 2 and 3 upgraded in place when opened: every row and
// field kept, its id too, filters, duplicates and new ids working afterwards. On SQLite, and
// on PostgreSQL in a database of its own when a server is given.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>
#include <limits>

#include "archive/Archive.h"
#include "archive/ArchiveSchema.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/support/TestServer.h"

namespace {

// The two rows the old archive holds, as the archive gives them back.
std::vector<ArchiveEntry> OldRows() {
    ArchiveEntry live = SampleEntry(QStringLiteral("北郊变电站"),
                                    QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC), 1.5);
    live.id = 5;
    live.deviceNumber = QStringLiteral("DEV1");
    live.tester = QStringLiteral("王");
    live.rxOhms = 0.0125;  // not a single float
    live.vxVolts = 1.25;
    live.ixAmperes = 2.96;  // not a single float
    live.phiDegrees = -12.5;
    live.entryKey = 77;

    ArchiveEntry record;
    record.id = 9;
    record.source = EntrySource::InstrumentRecord;
    record.pcTime = QDateTime::fromSecsSinceEpoch(1700000100, Qt::UTC);
    record.deviceNumber = QStringLiteral("D2");
    record.tester = QStringLiteral("Li");
    record.location = QStringLiteral("South 100%");
    record.testItem = 5;
    record.currentCode = 1;
    record.modeCode = 1;
    record.zxOhms = 3.0;
    record.rxOhms = 2.5;
    record.rhoOhmMetres = 2500.0;
    record.ixAmperes = 1.0;
    record.phiDegrees = std::numeric_limits<double>::quiet_NaN();
    record.recordNumber = 12;
    record.entryKey = -1234567890123456789LL;
    return {live, record};
}

// The tables of versions 1 and 2 (texts in every row, values as 8-byte reals, a unique
// digest key); version 1 had a narrower index.
QStringList Version2Tables(bool postgres, int version) {
    const QString key =
        postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    QStringList statements = {
        QStringLiteral(
            "CREATE TABLE measurement (id %1, source SMALLINT NOT NULL, measured_at BIGINT,"
            " pc_time BIGINT NOT NULL, device_number TEXT NOT NULL, tester TEXT NOT NULL,"
            " location TEXT NOT NULL, test_item SMALLINT NOT NULL, current_code SMALLINT NOT NULL,"
            " mode_code SMALLINT NOT NULL, frequency_code SMALLINT, spacing_code SMALLINT,"
            " distance_a INTEGER, distance_b INTEGER, zx_ohm DOUBLE PRECISION,"
            " rx_ohm DOUBLE PRECISION, vx_volt DOUBLE PRECISION, rho_ohm_m DOUBLE PRECISION,"
            " ix_ampere DOUBLE PRECISION, phi_degree DOUBLE PRECISION, f1_hz DOUBLE PRECISION,"
            " f2_hz DOUBLE PRECISION, record_number SMALLINT, entry_key BIGINT UNIQUE)")
            .arg(key),
        version == 1 ? QStringLiteral("CREATE INDEX measurement_measured_at ON measurement "
                                      "(measured_at, id)")
                     : QStringLiteral("CREATE INDEX measurement_browse ON measurement "
                                      "(measured_at, location, device_number, tester)"),
        QStringLiteral(
            "INSERT INTO measurement VALUES (5, 0, 1700000000, 1767323045, 'DEV1', '王',"
            " '北郊变电站', 1, 5, 2, 1, 1, 20, 20, 1.5, 0.0125, 1.25, NULL, 2.96, -12.5, 45, 55,"
            " NULL, 77)"),
        QStringLiteral(
            "INSERT INTO measurement VALUES (9, 1, NULL, 1700000100, 'D2', 'Li', 'South 100%',"
            " 5, 1, 1, NULL, NULL, NULL, NULL, 3, 2.5, NULL, 2500, 1, NULL, NULL, NULL, 12,"
            " -1234567890123456789)"),
    };
    return statements;
}

// The tables of version 3: texts in memo_text, values as ordered single-float keys with the
// exact values as text when one is not a single float (0.0125 and 2.96 are not).
QStringList Version3Tables(bool postgres) {
    const QString key =
        postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    QStringList statements = {
        QStringLiteral("CREATE TABLE memo_text (id %1, kind SMALLINT NOT NULL,"
                       " text TEXT NOT NULL, UNIQUE (kind, text))")
            .arg(key),
        QStringLiteral(
            "CREATE TABLE measurement (id %1, source SMALLINT NOT NULL, measured_at BIGINT,"
            " pc_time BIGINT NOT NULL, device_number_id INTEGER NOT NULL,"
            " tester_id INTEGER NOT NULL, location_id INTEGER NOT NULL,"
            " test_item SMALLINT NOT NULL, current_code SMALLINT NOT NULL,"
            " mode_code SMALLINT NOT NULL, frequency_code SMALLINT, spacing_code SMALLINT,"
            " distance_a INTEGER, distance_b INTEGER, zx_key INTEGER, rx_key INTEGER,"
            " vx_key INTEGER, rho_key INTEGER, ix_key INTEGER, phi_key INTEGER,"
            " f1_hz DOUBLE PRECISION, f2_hz DOUBLE PRECISION, record_number SMALLINT,"
            " entry_key BIGINT, exact_values TEXT)")
            .arg(key),
        QStringLiteral("CREATE INDEX measurement_browse ON measurement "
                       "(measured_at, location_id, device_number_id, tester_id)"),
        QStringLiteral("INSERT INTO memo_text VALUES (1, 2, 'DEV1'), (2, 3, '王'),"
                       " (3, 1, '北郊变电站'), (4, 2, 'D2'), (5, 3, 'Li'), (6, 1, 'South 100%')"),
        QStringLiteral(
            "INSERT INTO measurement VALUES (5, 0, 1700000000, 1767323045, 1, 2, 3, 1, 5, 2, 1,"
            " 1, 20, 20, 1069547520, 1011666125, 1067450368, NULL, 1077768356, -1095237633, 45,"
            " 55, NULL, 77, '1.5 0.0125 1.25 2.96 -12.5')"),
        QStringLiteral(
            "INSERT INTO measurement VALUES (9, 1, NULL, 1700000100, 4, 5, 6, 5, 1, 1, NULL,"
            " NULL, NULL, NULL, 1077936128, 1075838976, NULL, 1159479296, 1065353216, NULL,"
            " NULL, NULL, 12, -1234567890123456789, NULL)"),
    };
    if (postgres) {
        statements << QStringLiteral(
            "CREATE UNIQUE INDEX measurement_entry_key ON measurement (entry_key)");
    }
    return statements;
}

// An archive of an old version exactly as that version made it, in literal statements.
QStringList OldArchive(bool postgres, int version) {
    QStringList statements = {
        QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")};
    for (int v = 1; v <= version; ++v) {
        statements << QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(v);
    }
    return statements +
           (version == 3 ? Version3Tables(postgres) : Version2Tables(postgres, version));
}

struct MigrationCase {
    std::string engine;
    int version;
};
void PrintTo(const MigrationCase& c, std::ostream* os) {
    *os << c.engine << " version " << c.version;
}

// A database of its own on the server, made afresh; admin is left connected to it.
void FreshServerDatabase(const QString& server, const QString& name, const QString& connection,
                         QString* pTarget) {
    QUrl url(server);
    url.setPath(QLatin1Char('/') + name);
    *pTarget = url.toString();
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    admin.setHostName(QUrlQuery(url).queryItemValue(QStringLiteral("host")));
    admin.setDatabaseName(QStringLiteral("quorix"));
    admin.setUserName(url.userName());
    ASSERT_TRUE(admin.open()) << admin.lastError().text().toStdString();
    QSqlQuery q(admin);
    for (const QString& statement : {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name),
                                     QStringLiteral("CREATE DATABASE %1").arg(name)}) {
        ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
    }
    q.finish();
    admin.close();
    admin.setDatabaseName(name);
    ASSERT_TRUE(admin.open()) << admin.lastError().text().toStdString();
}

class ArchiveMigration : public ::testing::TestWithParam<MigrationCase> {
protected:
    void SetUp() override {
        EnsureCoreApp();
        ASSERT_TRUE(m_dir.isValid());
        const bool postgres = GetParam().engine == "PostgreSQL";
        if (!postgres) {
            m_target = ArchiveFileIn(m_dir.path());
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kOld);
            db.setDatabaseName(m_target);
            ASSERT_TRUE(db.open());
        } else {
            const QString server = QString::fromStdString(TestServerUrl());
            if (server.isEmpty()) {
                GTEST_SKIP() << "no PostgreSQL server (QUORIX_TEST_PG_URL)";
            }
            // The other tests' database is at the newest version.
            FreshServerDatabase(server, QStringLiteral("quorix_version%1").arg(GetParam().version),
                                kOld, &m_target);
            if (HasFatalFailure()) {
                return;
            }
        }
        Run(QSqlDatabase::database(kOld, false), OldArchive(postgres, GetParam().version));
        QSqlDatabase::database(kOld, false).close();
        QSqlDatabase::removeDatabase(kOld);
    }

    static void Run(const QSqlDatabase& db, const QStringList& statements) {
        QSqlQuery q(db);
        for (const QString& statement : statements) {
            ASSERT_TRUE(q.exec(statement))
                << statement.toStdString() << ": " << q.lastError().text().toStdString();
        }
    }

    static constexpr const char* kOld = "old-version";
    QTemporaryDir m_dir;
    QString m_target;
};

void ExpectSameValue(double got, double expected, const char* what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << what;
    } else {
        EXPECT_EQ(got, expected) << what;
    }
}

TEST_P(ArchiveMigration, IsUpgradedInPlaceWithEveryRow) {
    auto archive = OpenArchive(m_target);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->SchemaVersion(), kArchiveVersion);
    EXPECT_EQ(archive->Count(), 2);

    for (const ArchiveEntry& expected : OldRows()) {
        const auto got = archive->FetchOne(expected.id);
        ASSERT_TRUE(got) << expected.id;
        EXPECT_EQ(got->source, expected.source);
        EXPECT_EQ(got->measuredAt, expected.measuredAt);
        EXPECT_EQ(got->pcTime, expected.pcTime);
        EXPECT_EQ(got->deviceNumber, expected.deviceNumber);
        EXPECT_EQ(got->tester, expected.tester);
        EXPECT_EQ(got->location, expected.location);
        EXPECT_EQ(got->testItem, expected.testItem);
        EXPECT_EQ(got->currentCode, expected.currentCode);
        EXPECT_EQ(got->modeCode, expected.modeCode);
        EXPECT_EQ(got->frequencyCode, expected.frequencyCode);
        EXPECT_EQ(got->spacingCode, expected.spacingCode);
        EXPECT_EQ(got->distanceA, expected.distanceA);
        EXPECT_EQ(got->distanceB, expected.distanceB);
        ExpectSameValue(got->zxOhms, expected.zxOhms, "zx");
        ExpectSameValue(got->rxOhms, expected.rxOhms, "rx");
        EXPECT_EQ(got->vxVolts, expected.vxVolts);
        EXPECT_EQ(got->rhoOhmMetres, expected.rhoOhmMetres);
        ExpectSameValue(got->ixAmperes, expected.ixAmperes, "ix");
        ExpectSameValue(got->phiDegrees, expected.phiDegrees, "phi");
        EXPECT_EQ(got->f1Hz, expected.f1Hz);
        EXPECT_EQ(got->f2Hz, expected.f2Hz);
        EXPECT_EQ(got->recordNumber, expected.recordNumber);
        EXPECT_EQ(got->entryKey, expected.entryKey);
    }

    // Filters find the moved rows.
    ArchiveFilter text;
    text.text = QStringLiteral("郊");
    const auto found = Rows(archive->Fetch(text, {}, 0, 10));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, 5);
    ArchiveFilter place;
    place.location = QStringLiteral("South 100%");
    EXPECT_EQ(archive->Count(place), 1);

    // A moved record read again is known; a new entry gets an id after the moved ones.
    std::vector<ArchiveEntry> again = OldRows();
    EXPECT_EQ(archive->InsertAll(again), 0);
    ArchiveEntry fresh = SampleEntry(QStringLiteral("new"), Day(2025, 1, 1), 2);
    ASSERT_EQ(archive->Insert(fresh), InsertOutcome::Added);
    EXPECT_GT(fresh.id, 9);
    EXPECT_EQ(archive->Count(), 3);

    // The old table is gone, and the file is sound.
    QSqlQuery q(QSqlDatabase::database(archive->ConnectionName()));
    EXPECT_FALSE(q.exec(QStringLiteral("SELECT COUNT(*) FROM measurement_v2")));
    EXPECT_FALSE(q.exec(QStringLiteral("SELECT COUNT(*) FROM measurement_old")));
    EXPECT_EQ(archive->IntegrityCheck(), QStringLiteral("ok"));

    // Reopened, it stays at the version with nothing more to do.
    archive.reset();
    archive = OpenArchive(m_target);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->SchemaVersion(), kArchiveVersion);
    EXPECT_EQ(archive->Count(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ArchiveMigration,
    ::testing::Values(MigrationCase{"SQLite", 1}, MigrationCase{"SQLite", 2},
                      MigrationCase{"SQLite", 3}, MigrationCase{"PostgreSQL", 1},
                      MigrationCase{"PostgreSQL", 2}, MigrationCase{"PostgreSQL", 3}),
    [](const auto& info) {
        return info.param.engine + "FromVersion" + std::to_string(info.param.version);
    });

}  // namespace

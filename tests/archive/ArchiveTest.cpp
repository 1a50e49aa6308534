// The archive on a real SQLite file and, when a server is given, on a real PostgreSQL
// database: storing, duplicates, filters, order, paging, deleting and the schema version.

#include "archive/Archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <limits>

#include "archive/ArchiveSchema.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/support/TestServer.h"

namespace {

// One test run per engine; a PostgreSQL run starts from empty tables.
class ArchiveTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        EnsureCoreApp();
        ASSERT_TRUE(m_dir.isValid());
        if (GetParam() == "SQLite") {
            m_target = ArchiveFileIn(m_dir.filePath(QStringLiteral("sub/folder")));
        } else {
            m_target = QString::fromStdString(TestServerUrl());
            if (m_target.isEmpty()) {
                GTEST_SKIP() << "no PostgreSQL server (QUORIX_TEST_PG_URL)";
            }
        }
        m_archive = OpenArchive(m_target);
        ASSERT_TRUE(m_archive);
        if (m_archive->Engine() == ArchiveEngine::PostgreSQL) {
            QSqlQuery q(QSqlDatabase::database(m_archive->ConnectionName()));
            ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM measurement")));
        }
    }

    QTemporaryDir m_dir;
    QString m_target;
    std::unique_ptr<CArchive> m_archive;
};

ArchiveFilter Filter(const QString& text, const QDateTime& from = {}, const QDateTime& to = {}) {
    ArchiveFilter filter;
    filter.text = text;
    filter.from = from;
    filter.to = to;
    return filter;
}

ArchiveFilter AtLocation(const QString& location) {
    ArchiveFilter filter;
    filter.location = location;
    return filter;
}

void ExpectSameValue(double a, double b) {
    if (std::isnan(b)) {
        EXPECT_TRUE(std::isnan(a));
    } else {
        EXPECT_EQ(a, b);
    }
}

TEST_P(ArchiveTest, EveryFieldComesBackAtFullPrecision) {
    ArchiveEntry live = SampleEntry(QStringLiteral("北郊变电站"), Day(2025, 3, 9), 1234.5678f);
    live.ixAmperes = static_cast<double>(2.96f);  // a float widened: every bit kept
    live.phiDegrees = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(m_archive->Insert(live), InsertOutcome::Added);
    EXPECT_GT(live.id, 0);

    ArchiveEntry record = SampleEntry(QStringLiteral("A B"), Day(2014, 12, 31, 9), 0.0125);
    record.source = EntrySource::InstrumentRecord;
    record.testItem = 5;
    record.vxVolts.reset();
    record.rhoOhmMetres = 2500.0;
    record.frequencyCode.reset();
    record.spacingCode.reset();
    record.distanceA.reset();
    record.distanceB.reset();
    record.recordNumber = 12;
    record.entryKey = -1234567890123456789LL;
    ASSERT_EQ(m_archive->Insert(record), InsertOutcome::Added);

    for (const ArchiveEntry& expected : {live, record}) {
        const auto got = m_archive->FetchOne(expected.id);
        ASSERT_TRUE(got);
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
        ExpectSameValue(got->zxOhms, expected.zxOhms);
        ExpectSameValue(got->rxOhms, expected.rxOhms);
        EXPECT_EQ(got->vxVolts, expected.vxVolts);
        EXPECT_EQ(got->rhoOhmMetres, expected.rhoOhmMetres);
        ExpectSameValue(got->ixAmperes, expected.ixAmperes);
        ExpectSameValue(got->phiDegrees, expected.phiDegrees);
        EXPECT_EQ(got->f1Hz, expected.f1Hz);
        EXPECT_EQ(got->f2Hz, expected.f2Hz);
        EXPECT_EQ(got->recordNumber, expected.recordNumber);
        EXPECT_EQ(got->entryKey, expected.entryKey);
    }
}

TEST_P(ArchiveTest, AnInstrumentRecordReadTwiceIsKeptOnce) {
    ArchiveEntry record = SampleEntry(QStringLiteral("X"), Day(2025, 1, 1), 10);
    record.source = EntrySource::InstrumentRecord;
    record.entryKey = 42;
    ASSERT_EQ(m_archive->Insert(record), InsertOutcome::Added);
    ArchiveEntry again = record;
    again.recordNumber = 3;  // renumbered after a deletion in the instrument: same record
    EXPECT_EQ(m_archive->Insert(again), InsertOutcome::Duplicate);

    // A batch with one known and two new records adds two; two equal live results both stay.
    std::vector<ArchiveEntry> batch = {record, record, record};
    batch[1].entryKey = 43;
    batch[2].entryKey = 44;
    EXPECT_EQ(m_archive->InsertAll(batch), 2);
    ArchiveEntry live = SampleEntry(QStringLiteral("X"), Day(2025, 1, 1), 10);
    ArchiveEntry liveAgain = live;
    EXPECT_EQ(m_archive->Insert(live), InsertOutcome::Added);
    EXPECT_EQ(m_archive->Insert(liveAgain), InsertOutcome::Added);
    EXPECT_EQ(m_archive->Count(), 5);
}

TEST_P(ArchiveTest, FiltersOrderAndPages) {
    std::vector<ArchiveEntry> entries = {
        SampleEntry(QStringLiteral("北郊变电站"), Day(2024, 5, 1), 3.0),
        SampleEntry(QStringLiteral("South 100%"), Day(2024, 5, 31, 23), 1.0),
        SampleEntry(QStringLiteral("south_yard"), Day(2024, 6, 1, 0), 2.0),
        SampleEntry(QStringLiteral("东郊"), Day(2023, 1, 1), 4.0),
    };
    entries[3].tester = QStringLiteral("Li");
    ASSERT_EQ(m_archive->InsertAll(entries), 4);

    struct Case {
        const char* name;
        ArchiveFilter filter;
        std::vector<double> zxAscending;
    };
    const std::vector<Case> cases = {
        {"all", {}, {1, 2, 3, 4}},
        {"Chinese text", Filter(QStringLiteral("郊")), {3, 4}},
        {"any case", Filter(QStringLiteral("SOUTH")), {1, 2}},
        {"percent is literal", Filter(QStringLiteral("0%")), {1}},
        {"underscore is literal", Filter(QStringLiteral("h_y")), {2}},
        {"tester", Filter(QStringLiteral("li")), {4}},
        {"every device number", Filter(QStringLiteral("dev")), {1, 2, 3, 4}},
        {"every device number, dates", Filter(QStringLiteral("DEV1"), Day(2024, 5, 2)), {1, 2}},
        {"May inclusive", Filter({}, Day(2024, 5, 1, 0), Day(2024, 5, 31, 23)), {1, 3}},
        {"from only", Filter({}, Day(2024, 5, 31, 23)), {1, 2}},
        {"text and dates", Filter(QStringLiteral("south"), Day(2024, 6, 1, 0)), {2}},
        {"exact location", AtLocation(QStringLiteral("东郊")), {4}},
        {"exact location only", AtLocation(QStringLiteral("郊")), {}},
        {"nothing", Filter(QStringLiteral("nowhere")), {}},
    };
    for (const Case& c : cases) {
        const auto got = Rows(m_archive->Fetch(c.filter, {ArchiveSortKey::Zx, false}, 0, 100));
        std::vector<double> zx;
        for (const ArchiveEntry& e : got) {
            zx.push_back(e.zxOhms);
        }
        EXPECT_EQ(zx, c.zxAscending) << c.name;
        EXPECT_EQ(m_archive->Count(c.filter), static_cast<qint64>(c.zxAscending.size())) << c.name;
    }

    // Newest first by default; pages of two.
    const auto first = Rows(m_archive->Fetch({}, {}, 0, 2));
    const auto second = Rows(m_archive->Fetch({}, {}, 2, 2));
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0].measuredAt, Day(2024, 6, 1, 0));
    EXPECT_EQ(first[1].measuredAt, Day(2024, 5, 31, 23));
    EXPECT_EQ(second[0].measuredAt, Day(2024, 5, 1));
    EXPECT_EQ(second[1].measuredAt, Day(2023, 1, 1));
    const auto byLocation = Rows(m_archive->Fetch({}, {ArchiveSortKey::Location, false}, 0, 1));
    ASSERT_EQ(byLocation.size(), 1u);
    EXPECT_EQ(byLocation[0].location, QStringLiteral("South 100%"));
    // A limit is a bound, not a size: "everything" asked for with the largest one.
    EXPECT_EQ(Rows(m_archive->Fetch({}, {}, 0, std::numeric_limits<int>::max())).size(), 4u);
}

TEST_P(ArchiveTest, ValuesSortAsNumbersAndTextsKeepTheirColumn) {
    // φ across zero, Vx and ρ sorted together, values that are not single floats among them.
    const std::vector<double> phis = {-20.5, 3.25, -0.0125, 0.0, 17.0, -1.0 / 3.0};
    std::vector<ArchiveEntry> entries;
    for (std::size_t i = 0; i < phis.size(); ++i) {
        ArchiveEntry e = SampleEntry(QStringLiteral("P%1").arg(i), Day(2024, 2, 1 + int(i)), 1);
        e.phiDegrees = phis[i];
        e.vxVolts = 10.0 - static_cast<double>(i);
        entries.push_back(e);
    }
    entries[1].testItem = 5;
    entries[1].vxVolts.reset();
    entries[1].rhoOhmMetres = 0.5;
    // The same text as a tester and as a location.
    entries[2].tester = QStringLiteral("P0");
    ASSERT_EQ(m_archive->InsertAll(entries), static_cast<int>(entries.size()));

    std::vector<double> expected = phis;
    std::sort(expected.begin(), expected.end());
    std::vector<double> got;
    for (const ArchiveEntry& e : Rows(m_archive->Fetch({}, {ArchiveSortKey::Phi, false}, 0, 100))) {
        got.push_back(e.phiDegrees);
    }
    EXPECT_EQ(got, expected);

    std::vector<QString> byVx;
    for (const ArchiveEntry& e : Rows(m_archive->Fetch({}, {ArchiveSortKey::Vx, true}, 0, 100))) {
        byVx.push_back(e.location);
    }
    EXPECT_EQ(byVx, (std::vector<QString>{QStringLiteral("P0"), QStringLiteral("P2"),
                                          QStringLiteral("P3"), QStringLiteral("P4"),
                                          QStringLiteral("P5"), QStringLiteral("P1")}));

    EXPECT_EQ(m_archive->Count(AtLocation(QStringLiteral("P0"))), 1);
    EXPECT_EQ(m_archive->Count(Filter(QStringLiteral("P0"))), 2);
    const auto byTester = Rows(m_archive->Fetch({}, {ArchiveSortKey::Tester, false}, 0, 1));
    ASSERT_EQ(byTester.size(), 1u);
    EXPECT_EQ(byTester[0].tester, QStringLiteral("P0"));
    EXPECT_EQ(byTester[0].location, QStringLiteral("P2"));
}

TEST_P(ArchiveTest, RemovesOnlyTheGivenEntries) {
    std::vector<ArchiveEntry> entries = {SampleEntry(QStringLiteral("a"), Day(2024, 1, 1), 1),
                                         SampleEntry(QStringLiteral("b"), Day(2024, 1, 2), 2),
                                         SampleEntry(QStringLiteral("c"), Day(2024, 1, 3), 3)};
    ASSERT_EQ(m_archive->InsertAll(entries), 3);
    ASSERT_TRUE(m_archive->Remove({entries[0].id, entries[2].id}));
    const auto left = Rows(m_archive->Fetch({}, {}, 0, 10));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].location, QStringLiteral("b"));
}

TEST_P(ArchiveTest, ReopeningKeepsTheDataAndANewerSchemaIsRefused) {
    ArchiveEntry e = SampleEntry(QStringLiteral("kept"), Day(2024, 1, 1), 1);
    ASSERT_EQ(m_archive->Insert(e), InsertOutcome::Added);
    EXPECT_EQ(m_archive->SchemaVersion(), kArchiveVersion);
    m_archive.reset();

    m_archive = OpenArchive(m_target);
    ASSERT_TRUE(m_archive);
    EXPECT_EQ(m_archive->SchemaVersion(), kArchiveVersion);
    EXPECT_EQ(m_archive->Count(), 1);

    {
        QSqlQuery q(QSqlDatabase::database(m_archive->ConnectionName()));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (99)")));
    }
    const auto newer = CArchive::Open(m_target);
    EXPECT_FALSE(newer);
    EXPECT_TRUE(newer.ErrorText().contains(QStringLiteral("99")))
        << newer.ErrorText().toStdString();
    {
        QSqlQuery q(QSqlDatabase::database(m_archive->ConnectionName()));
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM schema_version WHERE version = 99")));
    }
}

TEST_P(ArchiveTest, SQLiteFileIsInWriteAheadLogMode) {
    if (m_archive->Engine() != ArchiveEngine::SQLite) {
        GTEST_SKIP() << "SQLite only";
    }
    QSqlQuery q(QSqlDatabase::database(m_archive->ConnectionName()));
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
    EXPECT_TRUE(QFile::exists(m_target));
    EXPECT_EQ(m_archive->IntegrityCheck(), QStringLiteral("ok"));
}

TEST(ArchiveOpen, AVersionOneFileIsMigratedWithItsData) {
    EnsureCoreApp();
    QTemporaryDir dir;
    const QString file = ArchiveFileIn(dir.path());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "v1");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Version 1 as it was made.
        for (const char* statement : {
                 "CREATE TABLE schema_version (version INTEGER NOT NULL)",
                 "CREATE TABLE measurement (id INTEGER PRIMARY KEY, source SMALLINT NOT NULL,"
                 " measured_at BIGINT, pc_time BIGINT NOT NULL, device_number TEXT NOT NULL,"
                 " tester TEXT NOT NULL, location TEXT NOT NULL, test_item SMALLINT NOT NULL,"
                 " current_code SMALLINT NOT NULL, mode_code SMALLINT NOT NULL,"
                 " frequency_code SMALLINT, spacing_code SMALLINT, distance_a INTEGER,"
                 " distance_b INTEGER, zx_ohm DOUBLE PRECISION, rx_ohm DOUBLE PRECISION,"
                 " vx_volt DOUBLE PRECISION, rho_ohm_m DOUBLE PRECISION,"
                 " ix_ampere DOUBLE PRECISION, phi_degree DOUBLE PRECISION,"
                 " f1_hz DOUBLE PRECISION, f2_hz DOUBLE PRECISION, record_number SMALLINT,"
                 " entry_key BIGINT UNIQUE)",
                 "CREATE INDEX measurement_measured_at ON measurement (measured_at, id)",
             }) {
            ASSERT_TRUE(q.exec(QString::fromLatin1(statement))) << statement;
        }
        ASSERT_TRUE(q.exec("INSERT INTO schema_version VALUES (1)"));
        ASSERT_TRUE(
            q.exec("INSERT INTO measurement (source, measured_at, pc_time, device_number, "
                   "tester, location, test_item, current_code, mode_code, zx_ohm) "
                   "VALUES (0, 1700000000, 1700000005, 'D', 'T', 'old place', 1, 5, 2, "
                   "1.5)"));
        db.close();
    }
    QSqlDatabase::removeDatabase("v1");

    auto archive = OpenArchive(file);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->SchemaVersion(), kArchiveVersion);
    const auto rows = Rows(archive->Fetch(Filter(QStringLiteral("old")), {}, 0, 10));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].zxOhms, 1.5);
    QSqlQuery q(QSqlDatabase::database(archive->ConnectionName()));
    ASSERT_TRUE(
        q.exec("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE "
               "'measurement_%' ORDER BY name"));
    QStringList indexes;
    while (q.next()) {
        indexes << q.value(0).toString();
    }
    EXPECT_EQ(indexes, (QStringList{QStringLiteral("measurement_browse"),
                                    QStringLiteral("measurement_zx")}));
}

TEST(ArchiveOpen, FilesArePrivateToTheUser) {
    EnsureCoreApp();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data/quorix"));
    const QString file = ArchiveFileIn(folder);
    {
        auto archive = OpenArchive(file);
        ASSERT_TRUE(archive);
        ArchiveEntry e = SampleEntry(QStringLiteral("private"), Day(2025, 1, 1), 1);
        ASSERT_EQ(archive->Insert(e), InsertOutcome::Added);
        const auto mode = [](const QString& path) {
            struct stat info {};
            EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
            return info.st_mode & 0777;
        };
        EXPECT_EQ(mode(folder), 0700u);
        EXPECT_EQ(mode(file), 0600u);
        EXPECT_EQ(mode(file + QStringLiteral("-wal")), 0600u);
        // A file an older version left readable by others is made private.
        ASSERT_TRUE(QFile::setPermissions(
            file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    }
    auto again = OpenArchive(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    // Never through a link: a link in the archive's place is refused, its target untouched.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.sqlite"));
    const QString link = dir.filePath(QStringLiteral("link.sqlite"));
    ASSERT_TRUE(QFile::link(elsewhere, link));
    EXPECT_FALSE(CArchive::Open(link));
    EXPECT_FALSE(QFile::exists(elsewhere));
}

TEST(ArchiveOpen, UnusableTargetsGiveAMessage) {
    EnsureCoreApp();
    // A file where the folder should be.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto blocked = CArchive::Open(dir.filePath(QStringLiteral("file/archive.sqlite")));
    EXPECT_FALSE(blocked);
    EXPECT_FALSE(blocked.ErrorText().isEmpty());
    // No server on this socket folder.
    const auto away =
        CArchive::Open(QStringLiteral("postgresql://nobody@/quorix?host=") + dir.path());
    EXPECT_FALSE(away);
    EXPECT_FALSE(away.ErrorText().isEmpty());
}

// The PostgreSQL run needs a server: without QUORIX_TEST_PG_URL it is skipped.
INSTANTIATE_TEST_SUITE_P(Engines, ArchiveTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

}  // namespace

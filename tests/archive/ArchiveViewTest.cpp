// The archive as other SQL tools see it, on both engines: plain values in the measurement
// table, the read-only view measurements with its columns named for people, and the example
// queries of docs/archive.md run as they are written there.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "archive/Archive.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/support/TestServer.h"

namespace {

// Every test runs once per engine: "SQLite" on a file in a fresh temporary folder, "PostgreSQL" on
// the shared test server.
class ArchiveView : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        EnsureCoreApp();
        ASSERT_TRUE(m_dir.isValid());
        const QString target = GetParam() == "SQLite" ? ArchiveFileIn(m_dir.path())
                                                      : QString::fromStdString(TestServerUrl());
        // An empty URL means no server is configured, so the PostgreSQL run is skipped rather than
        // failed.
        if (target.isEmpty()) {
            GTEST_SKIP() << "no PostgreSQL server (QUORIX_TEST_PG_URL)";
        }
        m_archive = OpenArchive(target);
        ASSERT_TRUE(m_archive);
        // Only the server's table needs emptying, because the SQLite file is new for each test
        // while the server keeps rows from earlier tests and runs.
        if (m_archive->Engine() == ArchiveEngine::PostgreSQL) {
            ASSERT_TRUE(Query().exec(QStringLiteral("DELETE FROM measurement")));
        }
    }

    // Runs on the archive's own named connection, so raw SQL sees exactly what CArchive wrote and
    // in the same session.
    QSqlQuery Query() const {
        return QSqlQuery(QSqlDatabase::database(m_archive->ConnectionName()));
    }

    // The rows of a statement, each as its cells joined by |; times as the wall clock
    // "yyyy-MM-dd HH:mm:ss" whichever type the engine gives them.
    std::vector<std::string> Table(const QString& sql) const {
        QSqlQuery q = Query();
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        std::vector<std::string> rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // A null cell becomes empty text, so a missing value shows as nothing between two
                // bars. Date-times are turned to UTC before formatting, so the server's timestamp
                // types print the same way in either engine.
                cells << (v.isNull() ? QString()
                          : v.typeId() == QMetaType::QDateTime
                              ? v.toDateTime().toUTC().toString(
                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                              : v.toString());
            }
            rows.push_back(cells.join(QLatin1Char('|')).toStdString());
        }
        return rows;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CArchive> m_archive;
};

// Builds a sample entry with its text fields set. Item 5 drops the voltage and gets a resistivity
// of 250, so the documented queries see one entry of another item, which they show as 电阻率 with Zx
// 1.5.
ArchiveEntry At(const char* location, const char* device, const char* tester, const QDateTime& when,
                double zx, uint8_t item = 1) {
    ArchiveEntry e = SampleEntry(QString::fromUtf8(location), when, zx);
    e.deviceNumber = QString::fromUtf8(device);
    e.tester = QString::fromUtf8(tester);
    e.testItem = item;
    if (item == 5) {
        e.vxVolts.reset();
        e.rhoOhmMetres = 250.0;
    }
    return e;
}

// The ```sql blocks of the example section of docs/archive.md.
QStringList ExampleQueries() {
    QFile doc(QStringLiteral(QUORIX_ARCHIVE_DOC));
    if (!doc.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromUtf8(doc.readAll());
    // The section runs from its heading up to the next second-level heading.
    const qsizetype from = text.indexOf(QStringLiteral("## Example queries"));
    const qsizetype to = text.indexOf(QStringLiteral("\n## "), from + 1);
    const QString section = text.mid(from, to - from);
    // The pattern is non-greedy and its dot matches newlines, so each sql block is captured on its
    // own rather than from the first opening fence to the last closing one.
    static const QRegularExpression kBlock(QStringLiteral("```sql\\n(.*?)```"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QStringList queries;
    for (auto it = kBlock.globalMatch(section); it.hasNext();) {
        // Each query is trimmed and loses one trailing semicolon before it is run as a single
        // statement.
        queries << it.next().captured(1).trimmed().remove(QRegularExpression(QStringLiteral(";$")));
    }
    return queries;
}

TEST_P(ArchiveView, TheViewNamesEveryColumnAndCannotBeWritten) {
    // A Zx of 0.25f is exact as a float, so it prints as plain 0.25 in both engines.
    ArchiveEntry e = At("北郊变电站", "QX0042", "王工", Day(2025, 3, 9, 14), 0.25f);
    e.currentCode = 5;
    e.phiDegrees = -12.5;
    ASSERT_EQ(m_archive->Insert(e), InsertOutcome::Added);

    QSqlQuery q = Query();
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM measurements")))
        << q.lastError().text().toStdString();
    QStringList names;
    for (int i = 0; i < q.record().count(); ++i) {
        names << q.record().fieldName(i);
    }
    // Other tools depend on the view's column names and their order, so the whole list is compared
    // as one string.
    EXPECT_EQ(names.join(QLatin1Char(',')).toStdString(),
              "id,measured_at,location,device_number,tester,test_item,test_current,zx_ohm,rx_ohm,"
              "vx_volt,rho_ohm_m,ix_ampere,phi_degree,f1_hz,f2_hz,source,record_number,pc_time");
    // A server gives the PC's time as a timestamptz, a file as ISO 8601 text in UTC.
    const std::string pcTime = m_archive->Engine() == ArchiveEngine::PostgreSQL
                                   ? "2026-01-02 03:04:05"
                                   : "2026-01-02T03:04:05Z";
    // The view turns codes into words and units: current code 5 reads "3 A" and test item 1 reads
    // 接地阻抗. rho_ohm_m is empty because this entry has no resistivity.
    EXPECT_EQ(Table(QStringLiteral(
                  "SELECT measured_at, location, device_number, tester, test_item, test_current,"
                  " zx_ohm, vx_volt, rho_ohm_m, phi_degree, f1_hz, source, pc_time"
                  " FROM measurements")),
              std::vector<std::string>{"2025-03-09 14:00:00|北郊变电站|QX0042|王工|接地阻抗|3 A|"
                                       "0.25|1.5||-12.5|45|测量|" +
                                       pcTime});
    // The table holds plain numbers in its unit-named columns.
    EXPECT_EQ(Table(QStringLiteral("SELECT zx_ohm, ix_ampere, phi_degree FROM measurement")),
              std::vector<std::string>{"0.25|2.96|-12.5"});

    // Each write through the view must fail, and the count afterwards shows that the one row is
    // untouched.
    for (const char* statement : {"DELETE FROM measurements", "UPDATE measurements SET zx_ohm = 0",
                                  "INSERT INTO measurements (id) VALUES (99)"}) {
        EXPECT_FALSE(q.exec(QString::fromLatin1(statement))) << statement;
    }
    EXPECT_EQ(m_archive->Count(), 1);
}

TEST_P(ArchiveView, TimesHaveTheirEnginesTypes) {
    if (m_archive->Engine() != ArchiveEngine::PostgreSQL) {
        // A file keeps Unix seconds.
        ArchiveEntry e = At("A", "D", "T", Day(2025, 3, 9, 14), 1);
        ASSERT_EQ(m_archive->Insert(e), InsertOutcome::Added);
        // 1741528800 is 2025-03-09 14:00:00 UTC and 1767323045 is the sample's PC time, 2026-01-02
        // 03:04:05 UTC, both stored as integers.
        EXPECT_EQ(Table(QStringLiteral("SELECT measured_at, pc_time, typeof(measured_at) "
                                       "FROM measurement")),
                  std::vector<std::string>{"1741528800|1767323045|integer"});
        return;
    }
    EXPECT_EQ(Table(QStringLiteral(
                  "SELECT column_name, data_type FROM information_schema.columns WHERE "
                  "table_name = 'measurement' AND column_name IN ('measured_at', 'pc_time') "
                  "ORDER BY column_name")),
              (std::vector<std::string>{"measured_at|timestamp without time zone",
                                        "pc_time|timestamp with time zone"}));
    // The instrument's wall clock stays as it was, whatever the session's zone.
    ASSERT_TRUE(Query().exec(QStringLiteral("SET TIME ZONE 'Asia/Shanghai'")));
    // The session zone is UTC+8 while this row is inserted. measured_at, a timestamp without zone,
    // keeps 14:00:00, while pc_time, a timestamptz, prints 03:04:05 UTC as 11:04:05+08.
    ArchiveEntry e = At("A", "D", "T", Day(2025, 3, 9, 14), 1);
    ASSERT_EQ(m_archive->Insert(e), InsertOutcome::Added);
    EXPECT_EQ(Table(QStringLiteral("SELECT CAST(measured_at AS TEXT), CAST(pc_time AS TEXT) "
                                   "FROM measurement")),
              std::vector<std::string>{"2025-03-09 14:00:00|2026-01-02 11:04:05+08"});
    // Reading back through CArchive must give the same instants.
    const auto back = m_archive->FetchOne(e.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->measuredAt, Day(2025, 3, 9, 14));
    EXPECT_EQ(back->pcTime, e.pcTime);
    ArchiveFilter day;
    day.from = Day(2025, 3, 9, 14);
    day.to = Day(2025, 3, 9, 14);
    // A filter whose from and to both equal the measurement time still counts the entry, so both
    // bounds include that instant.
    EXPECT_EQ(m_archive->Count(day), 1);
}

TEST_P(ArchiveView, TheDocumentedQueriesGiveTheirAnswers) {
    std::vector<ArchiveEntry> entries = {
        At("北郊变电站", "QX0042", "Wang", Day(2025, 5, 1), 0.4),
        At("北郊变电站", "QX0042", "Li", Day(2026, 3, 1), 0.625),
        At("东郊", "QX0007", "Wang", Day(2026, 2, 1), 0.375),
        At("南站", "QX0042", "Wang", Day(2026, 4, 1), 1.5, 5),
        At("南站", "QX0042", "Wang", Day(2027, 1, 1, 0), 0.75),
    };
    // InsertAll reports how many of the five entries were added.
    ASSERT_EQ(m_archive->InsertAll(entries), 5);
    const QStringList queries = ExampleQueries();
    // docs/archive.md must keep exactly five example queries, since each one is matched by
    // position against the list below.
    ASSERT_EQ(queries.size(), 5) << "docs/archive.md has five example queries";
    // Rx is Zx times 0.9 computed in double (see SampleEntry), so 0.4 gives 0.36000000000000004
    // and 0.625 gives 0.5625. In the last query, one tester has four of the five entries.
    const std::vector<std::vector<std::string>> expected = {
        // last of every site
        {"东郊|2026-02-01 12:00:00|接地阻抗|0.375", "北郊变电站|2026-03-01 12:00:00|接地阻抗|0.625",
         "南站|2027-01-01 00:00:00|接地阻抗|0.75"},
        // last impedance above 0.5 Ω
        {"南站|2027-01-01 00:00:00|0.75", "北郊变电站|2026-03-01 12:00:00|0.625"},
        // a site's history
        {"2025-05-01 12:00:00|接地阻抗|0.4|0.36000000000000004|Wang",
         "2026-03-01 12:00:00|接地阻抗|0.625|0.5625|Li"},
        // one device this year
        {"2026-03-01 12:00:00|北郊变电站|接地阻抗|0.625", "2026-04-01 12:00:00|南站|电阻率|1.5"},
        // counts per tester
        {"Wang|4", "Li|1"},
    };
    for (qsizetype i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(Table(queries[i]), expected[static_cast<std::size_t>(i)])
            << queries[i].toStdString();
    }
}

// The name generator makes each test name end in SQLite or PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, ArchiveView, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

}  // namespace

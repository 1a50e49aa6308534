// quorix-cli report: a report of the archive's measurements without a port, its options
// checked, nothing found told with exit status 2; memo get of one field.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "archive/Archive.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/cli/CliProcess.h"
#include "tests/report/ReportTestSupport.h"

namespace {

// An impedance run at location on 2025-03-<day>, kept a minute after it was measured.
ArchiveEntry Entry(const QString& location, int day, double zx) {
    ArchiveEntry e = Impedance(At(day, 9, 30), zx, location);
    e.pcTime = At(day, 9, 31);
    return e;
}

class CliReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureCoreApp();
        // An empty path means mkdtemp failed, and every path built from it below would then point
        // at the filesystem root.
        ASSERT_FALSE(m_dir.Path().empty());
        auto opened = CArchive::Open(Archive());
        ASSERT_TRUE(opened) << opened.ErrorText().toStdString();
        // The archive is owned here and released when SetUp returns, so each CLI run opens the
        // file itself.
        const std::unique_ptr<CArchive> archive = std::move(*opened);
        // The tests count on this spread: three days at 北郊变电站 (0.45, 0.52, 0.48) and one at 西山变电站,
        // so a 03-02..03-03 window at 北郊 holds exactly two entries and the whole archive four.
        std::vector<ArchiveEntry> entries = {Entry(QStringLiteral("北郊变电站"), 1, 0.45),
                                             Entry(QStringLiteral("北郊变电站"), 2, 0.52),
                                             Entry(QStringLiteral("北郊变电站"), 3, 0.48),
                                             Entry(QStringLiteral("西山变电站"), 2, 0.3)};
        const ArchiveResult<int> added = archive->InsertAll(entries);
        // Anything but 4 means some entry was not stored, and every count checked later would be
        // off.
        ASSERT_EQ(added, 4) << added.ErrorText().toStdString();
    }
    QString Archive() const { return QString::fromStdString(m_dir.Path() + "/a.sqlite"); }
    // No ports folder is given, so the child gets QUORIX_PORTS_DIR set empty; the env entries are
    // applied after RunCli's own defaults, so QUORIX_ARCHIVE here takes effect and the run reads
    // the seeded a.sqlite with settings and data kept inside the test folder.
    CliResult Report(std::vector<std::string> args) const {
        args.insert(args.begin(), "report");
        CliRun run = Cli(args);
        run.env = {{"XDG_CONFIG_HOME", m_dir.Path() + "/config"},
                   {"XDG_DATA_HOME", m_dir.Path() + "/data"},
                   {"QUORIX_ARCHIVE", Archive().toStdString()}};
        return RunCli(run);
    }
    std::string Out(const char* name) const { return m_dir.Path() + "/" + name; }

    CTempDir m_dir;
};

// pdftotext writes the text to stdout ("-"); -layout keeps words of a line together so phrases
// like the page footer can be matched. If the tool fails or runs past 60 s, the expectation fails
// and the text comes back empty, which fails every needle check too.
QString PdfText(const std::string& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), QString::fromStdString(path), QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(60000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The window picks days 2 and 3 at 北郊: 0.52 and 0.48 show as 520.0mΩ and 480.0mΩ, and with --limit
// 0.5 the 0.52 reading is marked 不合格.
TEST_F(CliReportTest, ReportOfOneLocationBetweenTwoDates) {
    const CliResult r = Report({"--location", "北郊变电站", "--from", "2025-03-02", "--to",
                                "2025-03-03", "--limit", "0.5", "--org", "华东电力试验研究院",
                                "--remark", "土壤干燥", "--out", Out("r.pdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first report of the day is numbered with today's date as yyyyMMdd followed by -001.
    const std::string number = QDate::currentDate().toString("yyyyMMdd").toStdString() + "-001";
    EXPECT_EQ(r.out, Out("r.pdf") + ": report " + number + ", 2 measurements, 1 page\n");
    const QString text = PdfText(Out("r.pdf"));
    for (const char* needle : {"华东电力试验研究院", "北郊变电站", "520.0mΩ", "不合格", "480.0mΩ",
                               "土壤干燥", "第 1 页 共 1 页"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(needle))) << needle << "\n"
                                                              << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("450.0mΩ")));  // the day before --from
    EXPECT_FALSE(text.contains(QStringLiteral("西山变电站")));

    // The next report of the day takes the next number; an ODT says no page count.
    const CliResult odt = Report({"--device", "QX000001", "--out", Out("d.odt")});
    ASSERT_EQ(odt.status, 0) << odt.err;
    // substr(0, 9) keeps the date and its dash, so the second report of the same day ends in 002;
    // --device QX000001 matches all four seeded entries.
    EXPECT_EQ(odt.out, Out("d.odt") + ": report " + number.substr(0, 9) + "002, 4 measurements\n");
    QFile file(QString::fromStdString(Out("d.odt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // "PK" is the signature at the start of any zip file, the container an ODT file uses.
    EXPECT_EQ(file.read(2), QByteArray("PK"));  // a zip: ODF
}

// 2030-01-01 lies after every seeded day, so the filter matches nothing: exit status 2, nothing on
// stdout, and no output file.
TEST_F(CliReportTest, NothingMatchingIsExitStatusTwoWithWhatWasLookedFor) {
    const CliResult r =
        Report({"--location", "北郊变电站", "--from", "2030-01-01", "--out", Out("n.pdf")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(
        r.err.find("no measurements at location \"北郊变电站\" from 2030-01-01 in the archive " +
                   Archive().toStdString()),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out("n.pdf")));
}

struct ReportUsage {
    std::vector<std::string> args;
    std::string message;
};

class CliReportUsageTest : public CliReportTest,
                           public ::testing::WithParamInterface<ReportUsage> {};

TEST_P(CliReportUsageTest, BadOptionsAreRefusedBeforeTheArchiveIsRead) {
    std::vector<std::string> args = GetParam().args;
    // The literal OUT is replaced by a path inside the test folder, so the existence check below
    // catches any file a refused run might still write.
    for (std::string& a : args) {
        if (a == "OUT") {
            a = Out("u.pdf");
        }
    }
    const CliResult r = Report(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out("u.pdf")));
}

// Each case pairs its arguments with a piece of the expected stderr; only cases naming OUT write
// to the checked path.
INSTANTIATE_TEST_SUITE_P(
    Options, CliReportUsageTest,
    ::testing::Values(
        ReportUsage{{"--out", "OUT"}, "give --location TEXT or --device TEXT"},
        ReportUsage{{"--location", "x", "--from", "2025-13-01", "--out", "OUT"},
                    "--from: \"2025-13-01\" is not a date"},
        ReportUsage{
            {"--location", "x", "--from", "2025-03-02", "--to", "2025-03-01", "--out", "OUT"},
            "--to is before --from"},
        ReportUsage{{"--location", "x", "--limit", "0", "--out", "OUT"}, "--limit: \"0\""},
        ReportUsage{{"--location", "x", "--limit", "abc", "--out", "OUT"}, "--limit: \"abc\""},
        ReportUsage{{"--location", "x"}, "--out FILE.pdf or FILE.odt is needed"},
        ReportUsage{{"--location", "x", "--out", "r.txt"}, "ends in neither .pdf nor .odt"},
        ReportUsage{{"--location", "x", "--json", "--out", "OUT"},
                    "report takes --archive and --out"},
        ReportUsage{{"--location", "x", "--out", "OUT", "extra"},
                    "unexpected argument \"extra\""}));

TEST(CliMemoGet, OneNamedFieldIsPrintedAlone) {
    // The simulator is linked as COM71 in its own ports folder; sim.Run adds --port COM71 and
    // keeps the archive and settings in that folder.
    CSimProcess sim(71, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult location = sim.Run({"memo", "get", "location"});
    ASSERT_EQ(location.status, 0) << location.err;
    EXPECT_EQ(location.out, "Site A\n");
    // With --json only the asked field appears as a key; with --csv the field is printed under its
    // column name, device_number for device.
    const CliResult tester = sim.Run({"memo", "get", "tester", "--json"});
    ASSERT_EQ(tester.status, 0) << tester.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(tester.out)).object();
    EXPECT_EQ(o.keys(), QStringList({"tester"}));
    EXPECT_EQ(o.value("tester").toString(), "Tester 1");
    const CliResult device = sim.Run({"memo", "get", "device", "--csv"});
    ASSERT_EQ(device.status, 0) << device.err;
    EXPECT_EQ(device.out, "device_number\nQX000001\n");
    // A name outside the memo fields is refused with exit status 2.
    const CliResult bad = sim.Run({"memo", "get", "site"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("\"site\" is not a memo field"), std::string::npos) << bad.err;
}

}  // namespace

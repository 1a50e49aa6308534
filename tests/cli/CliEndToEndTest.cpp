// quorix-cli end to end: the real executable against the real simulator on a pseudo-
// terminal. Each test checks what a script sees (stdout, stderr, exit status, time) and what
// went over the line (the simulator's log of the frames it received and sent).

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <cstring>

#include "archive/Archive.h"
#include "archive/ArchiveCsv.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/cli/CliProcess.h"
#include "tests/protocol/DownloadFaults.h"
#include "tests/support/LineHolder.h"
#include "tests/support/TestServer.h"

using namespace std::chrono_literals;

namespace {

// Parses the text and takes its top-level object. Text that is not a JSON object gives an empty
// object, so the key checks fail instead of crashing.
QJsonObject JsonObject(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

float FloatAt(const Bytes& payload, size_t offset) {
    // The wire's floats are little-endian, as this host is.
    float value = 0;
    // memcpy reads a float at any byte offset without relying on alignment.
    std::memcpy(&value, payload.data() + offset, sizeof value);
    return value;
}

// Reads six bytes from offset: the year as an offset from 2000, then month, day, hour, minute and
// second, printed in the form of the JSON "date" field. For example, bytes 25, 3, 9, 14, 0, 0 give
// 2025-03-09T14:00:00.
std::string DateAt(const Bytes& p, size_t offset) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", 2000 + p[offset],
                  p[offset + 1], p[offset + 2], p[offset + 3], p[offset + 4], p[offset + 5]);
    return text;
}

// A value printed from a float reads back as that float.
void ExpectSameFloat(const QJsonObject& o, const char* key, float expected) {
    ASSERT_TRUE(o.value(key).isDouble()) << key;
    // The JSON number is narrowed back to float, so the printed decimal must read back as the very
    // same single float, not merely a close one.
    EXPECT_EQ(static_cast<float>(o.value(key).toDouble()), expected) << key;
}

// This is the payload expected in the third frame the instrument receives after a Ctrl+C.
const Bytes kFiller = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// A logged frame is a start byte, a code and a length, followed by nine payload bytes. This takes
// bytes 3 to 11, and a frame shorter than twelve bytes gives an empty payload.
Bytes Payload(const Bytes& frame) {
    return frame.size() >= 12 ? Bytes(frame.begin() + 3, frame.begin() + 12) : Bytes{};
}

// --- Bad usage: refused before the port opens --------------------------------------------

struct UsageCase {
    std::vector<std::string> args;
    std::string message;  // a part of the message on stderr
};

// Joins the words with single spaces, with no space before the first word.
std::string Join(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) {
        text += (text.empty() ? "" : " ") + w;
    }
    return text;
}

// Names each case by its arguments in gtest's output.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << Join(c.args);
}

class CliUsage : public testing::TestWithParam<UsageCase> {};

// Each case must end with status 2, a stderr message containing its fragment, and nothing on
// stdout.
TEST_P(CliUsage, RefusedWithExit2AndNothingSent) {
    CSimProcess sim(31, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult r = sim.Run(GetParam().args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // The line is still free and untouched: a command right after is the first thing the
    // instrument receives.
    const CliResult after = sim.Run({"memo", "get"});
    EXPECT_EQ(after.status, 0) << after.err;
    // The only codes received are those of the memo get that followed, which shows that the
    // refused run sent nothing.
    EXPECT_EQ(sim.WaitForReceived(2), (std::vector<uint8_t>{0xa1, 0xa2}));
}

// The cases cover the distance ranges (0 to 255 for equal spacing, an A,B pair each 0 to 999 for
// unequal spacing), current 1 to 5, fixed frequency choices, memo text rules, record numbers 1 to
// 100, and options that clash or belong to other commands.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsage,
    testing::Values(
        UsageCase{{"measure", "--item", "resistivity", "--distance", "256"}, "from 0 to 255"},
        UsageCase{{"measure", "--item", "resistivity", "--distance", "20,30"}, "equal spacing"},
        UsageCase{{"measure", "--item", "resistivity", "--spacing", "unequal", "--distance", "30"},
                  "A,B"},
        UsageCase{
            {"measure", "--item", "resistivity", "--spacing", "unequal", "--distance", "1000,5"},
            "from 0 to 999"},
        UsageCase{{"measure", "--item", "resistivity", "--distance", "-1"}, "from 0 to 255"},
        UsageCase{{"measure", "--item", "resistivity", "--distance", "2x"}, "from 0 to 255"},
        UsageCase{{"measure", "--distance", "20"}, "resistivity only"},
        UsageCase{{"measure", "--item", "earth"}, "impedance, voltage-stake"},
        UsageCase{{"measure", "--current", "6"}, "1, 2, 3, 4 or 5"},
        UsageCase{{"measure", "--freq", "70"}, "47.5/52.5"},
        UsageCase{{"measure", "--spacing", "equal", "--item", "resistivity", "--bogus"}, "bogus"},
        UsageCase{{"power", "on", "--freq", "45/55"}, "single frequency"},
        UsageCase{{"power", "up"}, "on or off"},
        UsageCase{{"memo", "set", "device", "AB-12"}, "'-'"},
        UsageCase{{"memo", "set", "tester", "Zoë"}, "non-ASCII"},
        UsageCase{{"memo", "set", "location", "123456789"}, "at most 8"},
        UsageCase{{"memo", "set", "site", "A"}, "device, tester or location"},
        UsageCase{{"records", "get", "0"}, "1 to 100"},
        UsageCase{{"records", "delete", "101"}, "1 to 100"}, UsageCase{{"records"}, "no action"},
        UsageCase{{"calibrate"}, "unknown command"},
        UsageCase{{"--json", "--csv", "info"}, "exclude each other"},
        UsageCase{{"--timeout", "0", "info"}, "--timeout"},
        UsageCase{{"--baud", "fast", "info"}, "--baud"},
        UsageCase{{"--port", "COM0", "info"}, "COM1 to COM255"},
        UsageCase{{"info", "--archive", "a.sqlite"}, "measure and records download only"},
        UsageCase{{"measure", "--archive", "a.sqlite", "--no-archive"}, "exclude each other"},
        UsageCase{{"memo", "get", "--out", "memo.txt"}, "records download only"}));

TEST(CliUsage, NoCommandAndHelp) {
    // Running with no command is a usage error like the others, so it gives status 2 and empty
    // stdout. --help succeeds and its text includes the exit status section.
    const CliResult none = RunCli(Cli({}));
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    const CliResult help = RunCli(Cli({"--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

// --- Commands --------------------------------------------------------------------------

TEST(CliCommands, InfoShowsMemosAndParametersInEachFormat) {
    CSimProcess sim(32, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    // These are the simulator's defaults: memo QX000001, Tester 1 and Site A, with an impedance
    // setup at 3 A and dual frequency 45/55 Hz.
    const CliResult json = sim.Run({"--json", "info"});
    ASSERT_EQ(json.status, 0) << json.err;
    const QJsonObject o = JsonObject(json.out);
    EXPECT_EQ(o.value("device_number").toString(), "QX000001");
    EXPECT_EQ(o.value("tester").toString(), "Tester 1");
    EXPECT_EQ(o.value("location").toString(), "Site A");
    const QJsonObject p = o.value("parameters").toObject();
    EXPECT_EQ(p.value("item").toString(), "impedance");
    EXPECT_EQ(p.value("current_a").toInt(), 3);
    EXPECT_EQ(p.value("frequency_mode").toString(), "dual");
    EXPECT_EQ(p.value("f1_hz").toDouble(), 45);
    EXPECT_EQ(p.value("f2_hz").toDouble(), 55);
    // info sends exactly these three frames in this order. The fault cases below tie a1, b1 and a2
    // to the connect, the parameters and the disconnect.
    EXPECT_EQ(sim.WaitForReceived(3), (std::vector<uint8_t>{0xa1, 0xb1, 0xa2}));

    // --csv works after the command name as well as before it. The output is one header line and
    // one row, each ending in \n.
    const CliResult csv = sim.Run({"info", "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out,
              "device_number,tester,location,item,current_a,frequency_mode,f1_hz,f2_hz,spacing,"
              "distance_a_m,distance_b_m\n"
              "QX000001,Tester 1,Site A,impedance,3,dual,45,55,equal,20,20\n");

    // Text output is a set of aligned label lines, and stderr stays empty.
    const CliResult text = sim.Run({"info"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("tester:        Tester 1\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("frequency:     dual, 45/55 Hz\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.err, "");
}

TEST(CliCommands, MemoSetSendsTheCodesAndGetReadsThemBack) {
    CSimProcess sim(33, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult set = sim.Run({"memo", "set", "device", "AB12"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "");
    const CliResult set2 = sim.Run({"memo", "set", "location", "a b"});
    ASSERT_EQ(set2.status, 0) << set2.err;
    // The two runs send three frames each, so rx[1] and rx[4] are the middle frames, the ones
    // carrying the memo text. Their codes are 0xd2 for the device and 0xd4 for the location.
    const auto rx = sim.Frames("rx");
    ASSERT_EQ(rx.size(), 6u);
    // The simulator logs a received command as start byte, code, length and payload.
    EXPECT_EQ(rx[1], (Bytes{0x24, 0xd2, 0x09, 10, 11, 1, 2, 62, 62, 62, 62, 0}));
    EXPECT_EQ(Payload(rx[4]), (Bytes{36, 62, 37, 62, 62, 62, 62, 62, 0}));
    EXPECT_EQ(rx[4][1], 0xd4);

    // get reads back what the two sets wrote, while the tester field keeps its default.
    const CliResult get = sim.Run({"memo", "get", "--json"});
    ASSERT_EQ(get.status, 0) << get.err;
    const QJsonObject o = JsonObject(get.out);
    EXPECT_EQ(o.value("device_number").toString(), "AB12");
    EXPECT_EQ(o.value("tester").toString(), "Tester 1");
    EXPECT_EQ(o.value("location").toString(), "a b");
}

TEST(CliCommands, MeasureJsonEqualsTheSimulatorsResult) {
    CSimProcess sim(34, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult r =
        sim.Run({"measure", "--json", "--item", "resistivity", "--current", "5", "--freq",
                 "47.5/52.5", "--spacing", "unequal", "--distance", "300,45"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The start command carries the parameters as the console encodes them.
    const auto rx = sim.Frames("rx");
    ASSERT_GE(rx.size(), 2u);
    // rx[1] is the start frame, code 0xb2.
    EXPECT_EQ(rx[1][1], 0xb2);
    // Current 5 leads the payload. The distances 300 and 45 travel as two bytes each, high byte
    // first: 0x01,0x2c and 0x00,0x2d.
    EXPECT_EQ(Payload(rx[1]), (Bytes{5, 9, 2, 3, 2, 0x01, 0x2c, 0x00, 0x2d}));
    // A measurement sends exactly these four frames, in order.
    EXPECT_EQ(sim.WaitForReceived(4), (std::vector<uint8_t>{0xa1, 0xb2, 0xb5, 0xa2}));

    // The simulator's last result frame, code 0xdb, has 22 payload bytes: four floats at offsets
    // 0, 4, 8 and 12, then the date at 16.
    const Bytes result = sim.LastSentPayload(0xdb);
    ASSERT_EQ(result.size(), 22u);
    const QJsonObject o = JsonObject(r.out);
    // The first float is multiplied by 1000 to give zx_ohm, and the other three are printed
    // unchanged.
    ExpectSameFloat(o, "zx_ohm", FloatAt(result, 0) * 1000.0F);
    ExpectSameFloat(o, "rho_ohm_m", FloatAt(result, 4));
    ExpectSameFloat(o, "ix_a", FloatAt(result, 8));
    ExpectSameFloat(o, "phi_deg", FloatAt(result, 12));
    // A resistivity run has no vx_v key.
    EXPECT_FALSE(o.contains("vx_v"));
    EXPECT_EQ(o.value("date").toString().toStdString(), DateAt(result, 16));
    EXPECT_EQ(o.value("item").toString(), "resistivity");
    EXPECT_EQ(o.value("current_a").toInt(), 5);
    EXPECT_EQ(o.value("f1_hz").toDouble(), 47.5);
    EXPECT_EQ(o.value("f2_hz").toDouble(), 52.5);
    EXPECT_EQ(o.value("distance_a_m").toInt(), 300);
    EXPECT_EQ(o.value("distance_b_m").toInt(), 45);
    // Rx = Zx cos φ.
    const double rx_ohm = o.value("rx_ohm").toDouble();
    EXPECT_NEAR(
        rx_ohm,
        o.value("zx_ohm").toDouble() * std::cos(o.value("phi_deg").toDouble() * 3.1415926 / 180),
        1e-5 * rx_ohm);
    // Progress on stderr only: plain lines, as stderr is not a terminal here.
    EXPECT_NE(r.err.find("progress 100%"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("progress"), std::string::npos);
}

TEST(CliCommands, MeasureTextIsTheResultScreenAndCsvOneRow) {
    CSimProcess sim(35, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    // "50Hz" selects a single frequency, which is then printed as both f1 and f2 at 50.00 Hz.
    const CliResult text = sim.Run({"measure", "--current", "1", "--freq", "50Hz"});
    ASSERT_EQ(text.status, 0) << text.err;
    const auto rx = sim.Frames("rx");
    ASSERT_GE(rx.size(), 2u);
    // The payload carries current 1 and both distances of 20, each distance sent as the byte pair
    // 0, 20.
    EXPECT_EQ(Payload(rx[1]), (Bytes{1, 1, 1, 2, 1, 0, 20, 0, 20}));
    // The text begins with the result screen's title line (item, current and frequency mode) and,
    // as 616 checks, uses no carriage returns.
    EXPECT_EQ(text.out.rfind("     接地阻抗/1A/单频\n\n         Rx=", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("\n         f1=50.00Hz\n         f2=50.00Hz\n\n    20"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find('\r'), std::string::npos);

    // Measurements as CSV are the archive's CSV: its header, one row.
    const CliResult csv = sim.Run({"--csv", "measure", "--item", "voltage-stake"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // The header ends at the first \r\n. It begins with a UTF-8 byte order mark and is the same
    // header the archive's CSV has.
    const size_t header = csv.out.find("\r\n");
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(csv.out.substr(0, header),
              "\xEF\xBB\xBF日期,地点,设备编号,测试人员,测试项目,测试电流(A),Zx(Ω),Rx(Ω),Vx(V),"
              "ρ(Ωm),Ix(A),φ(°),f1(Hz),f2(Hz),来源,仪器记录号,电脑时间(UTC)");
    const std::string row = csv.out.substr(header + 2);
    // After the header comes exactly one row, ending in one newline.
    EXPECT_EQ(std::count(row.begin(), row.end(), '\n'), 1) << csv.out;
    EXPECT_NE(row.find(",Site A,QX000001,Tester 1,电压桩,3,"), std::string::npos) << row;
}

// The screens, item names and CSV header follow the language of the user interface
// (LANGUAGE=en here); quorix-cli's own messages and its JSON keys are English in either.
TEST(CliLanguage, ScreensAndCsvInEnglish) {
    CSimProcess sim(61, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    CliRun english;
    // Only LANGUAGE is set for these runs, and it alone switches the screens and the CSV to
    // English.
    english.env = {{"LANGUAGE", "en"}};
    const CliResult text = sim.Run({"measure", "--current", "1", "--freq", "50Hz"}, english);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind("     Impedance/1A/Single\n\n         Rx=", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("\n         f1=50.00Hz\n         f2=50.00Hz\n\n    20"),
              std::string::npos)
        << text.out;

    const CliResult info = sim.Run({"info"}, english);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("item:          impedance (Impedance)\n"), std::string::npos)
        << info.out;

    // The machine's keys and the instrument's own name stay as they are.
    const CliResult json = sim.Run({"--json", "info"}, english);
    ASSERT_EQ(json.status, 0) << json.err;
    // The JSON keys and the item code stay in English, and item_name keeps the instrument's own
    // name, whatever the language.
    EXPECT_NE(json.out.find("\"item\":\"impedance\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"item_name\":\"接地阻抗\""), std::string::npos) << json.out;

    const CliResult csv = sim.Run({"--csv", "measure", "--item", "voltage-stake"}, english);
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")),
              "\xEF\xBB\xBF"
              "Date,Location,Device number,Tester,Test item,Test current(A),Zx(Ω),"
              "Rx(Ω),Vx(V),ρ(Ωm),Ix(A),φ(°),f1(Hz),f2(Hz),Source,Instrument record,PC time(UTC)");
    EXPECT_NE(csv.out.find(",Site A,QX000001,Tester 1,Voltage stake,3,"), std::string::npos)
        << csv.out;

    // records get without a number is a usage error, and its message still begins with the program
    // name.
    const CliResult usage = sim.Run({"records", "get"}, english);
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err.rfind("quorix-cli: ", 0), 0u) << usage.err;
}

TEST(CliCommands, RecordsListGetDeleteClear) {
    // --records 3 makes the simulator hold three records.
    CSimProcess sim(36, {"--instant", "--records", "3"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult list = sim.Run({"records", "list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(list.out)).array();
    ASSERT_EQ(rows.size(), 3);
    // The list is numbered from 1, so the third row is number 3.
    EXPECT_EQ(rows[2].toObject().value("number").toInt(), 3);

    const CliResult get = sim.Run({"records", "get", "2", "--json"});
    ASSERT_EQ(get.status, 0) << get.err;
    // A record frame, code 0x4c, has 61 payload bytes. Byte 0 decides whether the float at 11 is
    // resistivity (5) or voltage. Rx and Zx are multiplied by 1000, f1 is divided by 10, and the
    // date starts at 55.
    const Bytes record = sim.LastSentPayload(0x4c);
    ASSERT_EQ(record.size(), 61u);
    const QJsonObject o = JsonObject(get.out);
    EXPECT_EQ(o.value("number").toInt(), 2);
    ExpectSameFloat(o, "rx_ohm", FloatAt(record, 3) * 1000.0F);
    ExpectSameFloat(o, "zx_ohm", FloatAt(record, 7) * 1000.0F);
    ExpectSameFloat(o, record[0] == 5 ? "rho_ohm_m" : "vx_v", FloatAt(record, 11));
    ExpectSameFloat(o, "ix_a", FloatAt(record, 15));
    ExpectSameFloat(o, "phi_deg", FloatAt(record, 19));
    ExpectSameFloat(o, "f1_hz", FloatAt(record, 23) / 10.0F);
    EXPECT_EQ(o.value("date").toString().toStdString(), DateAt(record, 55));
    // The record's date matches its row in the earlier list.
    EXPECT_EQ(o.value("date").toString(), rows[1].toObject().value("date").toString());
    EXPECT_EQ(o.value("device_number").toString(), "QX000001");
    // The index is read first, then the record asked for.
    const auto rx = sim.Frames("rx");
    // Seven frames: three from the list run, then the get run's connect, its index request (0xc1
    // with payload 1 to 9), its record request (0xc4) carrying number 2, and its disconnect.
    ASSERT_EQ(rx.size(), 7u);
    EXPECT_EQ(rx[4], (Bytes{0x24, 0xc1, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(rx[5], (Bytes{0x24, 0xc4, 0x09, 2, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Asking for a number the index does not hold is a usage error (status 2) whose message names
    // the range actually held.
    const CliResult missing = sim.Run({"records", "get", "7"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("records 1 to 3"), std::string::npos) << missing.err;

    const CliResult del = sim.Run({"records", "delete", "1"});
    ASSERT_EQ(del.status, 0) << del.err;
    EXPECT_EQ(del.out, "");
    // After record 1 is deleted, the list is the header plus two rows starting again at 1, which
    // makes three newlines.
    const CliResult after = sim.Run({"records", "list", "--csv"});
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out.rfind("number,date\n1,", 0), 0u) << after.out;
    EXPECT_EQ(std::count(after.out.begin(), after.out.end(), '\n'), 3);

    const CliResult clear = sim.Run({"records", "clear"});
    ASSERT_EQ(clear.status, 0) << clear.err;
    // An empty memory does not answer the index request: an empty list after the time-out.
    const CliResult empty = sim.Run({"--timeout", "0.5", "records", "list"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
}

TEST(CliCommands, RecordsDownloadEqualsEachRecordAndWritesTheFile) {
    CSimProcess sim(37, {"--instant", "--records", "4"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult all = sim.Run({"records", "download", "--json"});
    ASSERT_EQ(all.status, 0) << all.err;
    const QJsonArray records = QJsonDocument::fromJson(QByteArray::fromStdString(all.out)).array();
    ASSERT_EQ(records.size(), 4);
    for (int n = 1; n <= 4; ++n) {
        // Each record fetched on its own must give the same JSON object as its place in the
        // download.
        const CliResult one = sim.Run({"--json", "records", "get", std::to_string(n)});
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(JsonObject(one.out), records[n - 1].toObject()) << n;
    }
    CTempDir dir;
    const std::string file = dir.Path() + "/records.csv";
    const CliResult out = sim.Run({"--out", file, "records", "download", "--csv"});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, "");
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With --out nothing goes to stdout, and the file holds the header plus four rows, which makes
    // five newlines.
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 5) << content;
    // Nothing but the file is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(CliCommands, OutReplacesAFileRefusesAFifoAndWritesStandardOutput) {
    CSimProcess sim(58, {"--instant", "--records", "2"});
    ASSERT_TRUE(sim.IsReady());
    CTempDir dir;
    // Counts the elements of a JSON array. Text that is not an array counts 0.
    auto count = [](const std::string& json) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(json)).array().size();
    };
    // A FIFO at the name (anyone may make one in a shared folder) is refused at once, with or
    // without a reader: nothing is handed to it and nothing blocks.
    const std::string pipePath = dir.Path() + "/pipe";
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "with a reader" : "without a reader");
        // In the second pass a nonblocking reader is opened so the FIFO has another end. A
        // blocking read-only open of a FIFO would wait for a writer and hang the test.
        const int reader =
            withReader ? open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        const CliResult r =
            sim.Run({"--no-archive", "--json", "records", "download", "--out", pipePath});
        // The run is refused with status 1 and a "not a regular file" message, well within 30 s.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write " + pipePath + ": not a regular file"),
                  std::string::npos)
            << r.err;
        EXPECT_LT(r.elapsed, 30s);
        if (reader >= 0) {
            char buf[64];
            // The reader gets no data: read returns 0 or -1.
            EXPECT_LE(read(reader, buf, sizeof buf), 0);
            close(reader);
        }
    }
    struct stat st {};
    // After both runs the FIFO is still there and still a FIFO.
    ASSERT_EQ(stat(pipePath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // Standard output named as such (a pipe to this test) is written in place.
    for (const std::string name : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(name);
        const CliResult r =
            sim.Run({"--no-archive", "--json", "records", "download", "--out", name});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count(r.out), 2) << r.out;
    }

    // Through a link: the file is replaced whole with its mode kept, the link stays a link.
    const std::string file = dir.Path() + "/records.json";
    const std::string link = dir.Path() + "/latest.json";
    // The target starts as the three bytes "old" with mode 0640 and is reached through a symlink.
    std::ofstream(file) << "old";
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    const CliResult viaLink =
        sim.Run({"--no-archive", "--json", "records", "download", "--out", link});
    EXPECT_EQ(viaLink.status, 0) << viaLink.err;
    // lstat sees the link itself and stat sees the file behind it. The link has not been replaced
    // by a regular file, and the file keeps 0640 while now holding both records.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::ifstream in(file);
    EXPECT_EQ(count(std::string((std::istreambuf_iterator<char>(in)), {})), 2);
    // The folder holds three entries (the FIFO, the file and the link), so no temporary file is
    // left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);

    // A folder that cannot be written: exit 1, nothing left behind.
    const CliResult denied =
        sim.Run({"--no-archive", "records", "download", "--out", "/proc/records.txt"});
    // A file cannot be created under /proc, so the run fails with status 1 and names the path.
    EXPECT_EQ(denied.status, 1) << denied.err;
    EXPECT_NE(denied.err.find("cannot write /proc/records.txt"), std::string::npos) << denied.err;
}

TEST(CliCommands, PowerOnAndOff) {
    CSimProcess sim(38, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult on = sim.Run({"power", "on", "--current", "2", "--freq", "60"});
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "");
    const auto rx = sim.Frames("rx");
    ASSERT_GE(rx.size(), 2u);
    EXPECT_EQ(rx[1][1], 0xb2);
    // The start frame (0xb2) carries current 2 and both distances of 20. The run prints nothing.
    EXPECT_EQ(Payload(rx[1]), (Bytes{2, 3, 1, 4, 1, 0, 20, 0, 20}));
    const CliResult off = sim.Run({"power", "off"});
    ASSERT_EQ(off.status, 0) << off.err;
    // There are six frames over the two runs, and the off run sends 0xb6 between its connect and
    // its disconnect.
    EXPECT_EQ(sim.WaitForReceived(6), (std::vector<uint8_t>{0xa1, 0xb2, 0xa2, 0xa1, 0xb6, 0xa2}));
}

// --- The archive -------------------------------------------------------------------------

// The archive file a run wrote, opened as the window opens it.
std::vector<ArchiveEntry> ArchiveEntries(const std::string& file) {
    // Qt SQL needs the application object before any archive is opened.
    EnsureCoreApp();
    const auto archive = CArchive::Open(QString::fromStdString(file));
    EXPECT_TRUE(archive) << archive.ErrorText().toStdString();
    if (!archive) {
        return {};
    }
    ArchiveSort sort;
    sort.descending = false;
    // Ascending order, starting at offset 0, at most 1000 entries, with no filter.
    auto entries = (*archive)->Fetch({}, sort, 0, 1000);
    EXPECT_TRUE(entries) << entries.ErrorText().toStdString();
    return entries ? *entries : std::vector<ArchiveEntry>();
}

TEST(CliArchive, MeasureKeepsTheResultUnlessNoArchive) {
    CSimProcess sim(50, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult r = sim.Run({"measure", "--json", "--current", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonObject o = JsonObject(r.out);
    // A run without --archive writes to the simulator's default archive.
    const auto entries = ArchiveEntries(sim.DefaultArchive());
    ASSERT_EQ(entries.size(), 1u);
    const ArchiveEntry& e = entries[0];
    EXPECT_EQ(e.source, EntrySource::LiveRun);
    // The kept values must equal the printed ones once both are taken as floats.
    EXPECT_EQ(static_cast<float>(e.zxOhms), static_cast<float>(o.value("zx_ohm").toDouble()));
    EXPECT_EQ(static_cast<float>(e.ixAmperes), static_cast<float>(o.value("ix_a").toDouble()));
    EXPECT_EQ(e.CurrentAmperes(), 2);
    EXPECT_EQ(e.deviceNumber, "QX000001");
    // The entry's measured time is the instrument's date, as printed in the JSON.
    EXPECT_EQ(e.measuredAt.toString("yyyy-MM-ddTHH:mm:ss"), o.value("date").toString());

    const CliResult skipped = sim.Run({"--no-archive", "measure"});
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    // --no-archive leaves the count at one.
    EXPECT_EQ(ArchiveEntries(sim.DefaultArchive()).size(), 1u);

    CTempDir dir;
    const std::string file = dir.Path() + "/elsewhere.sqlite";
    const CliResult elsewhere = sim.Run({"measure", "--archive", file});
    ASSERT_EQ(elsewhere.status, 0) << elsewhere.err;
    // --archive names another file, which gets its own single entry.
    EXPECT_EQ(ArchiveEntries(file).size(), 1u);
}

TEST(CliArchive, DownloadFillsTheArchiveOnce) {
    CSimProcess sim(51, {"--instant", "--records", "3"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult first = sim.Run({"records", "download", "--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The summary of what the archive took goes to stderr.
    EXPECT_NE(first.err.find("3 of 3 records added"), std::string::npos) << first.err;
    const QJsonArray records =
        QJsonDocument::fromJson(QByteArray::fromStdString(first.out)).array();
    const auto entries = ArchiveEntries(sim.DefaultArchive());
    ASSERT_EQ(entries.size(), 3u);
    for (const ArchiveEntry& e : entries) {
        // Each entry downloaded from the instrument carries its record number, counted from 1,
        // which finds its printed record.
        ASSERT_TRUE(e.recordNumber.has_value());
        const QJsonObject o = records[*e.recordNumber - 1].toObject();
        EXPECT_EQ(e.source, EntrySource::InstrumentRecord);
        EXPECT_EQ(static_cast<float>(e.zxOhms), static_cast<float>(o.value("zx_ohm").toDouble()));
        EXPECT_EQ(e.measuredAt.toString("yyyy-MM-ddTHH:mm:ss"), o.value("date").toString());
    }
    const CliResult again = sim.Run({"records", "download", "--json"});
    ASSERT_EQ(again.status, 0) << again.err;
    // A second download of the same records adds none, because the archive keeps each record only
    // once.
    EXPECT_NE(again.err.find("0 of 3 records added"), std::string::npos) << again.err;
    EXPECT_EQ(ArchiveEntries(sim.DefaultArchive()).size(), 3u);
}

TEST(CliArchive, DownloadCsvEqualsTheArchivesCsvOfTheSameRecords) {
    CSimProcess sim(54, {"--instant", "--records", "5"});
    ASSERT_TRUE(sim.IsReady());
    CTempDir dir;
    const std::string file = dir.Path() + "/records.sqlite";
    const CliResult r = sim.Run({"records", "download", "--csv", "--archive", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EnsureCoreApp();
    const auto archive = CArchive::Open(QString::fromStdString(file));
    ASSERT_TRUE(archive) << archive.ErrorText().toStdString();
    ArchiveSort sort;
    sort.descending = false;
    const QString exported = QString::fromStdString(dir.Path() + "/export.csv");
    const ArchiveStatus written = ExportCsv(**archive, {}, sort, {}, exported);
    ASSERT_TRUE(written) << written.ErrorText().toStdString();
    std::ifstream in(exported.toStdString(), std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The archive's own export of the same entries must equal the CLI's stdout byte for byte.
    EXPECT_EQ(r.out, csv);
    // That export is a header plus five rows, which makes six newlines.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6);
}

TEST(CliArchive, ARecordWithoutAnswerIsAskedAgainThenSkipped) {
    // One silence: the second request is answered, nothing is missing.
    CSimProcess once(55, {"--instant", "--records", "3", "--silent", "c4"});
    ASSERT_TRUE(once.IsReady());
    const CliResult r1 = once.Run({"--timeout", "1", "--json", "records", "download"});
    EXPECT_EQ(r1.status, 0) << r1.err;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(r1.out)).array().size(), 3);
    // Two: record 1 is skipped, the others are still read, printed and kept.
    CSimProcess twice(56, {"--instant", "--records", "3", "--silent", "c4", "--silent", "c4"});
    ASSERT_TRUE(twice.IsReady());
    const CliResult r2 = twice.Run({"--timeout", "1", "--json", "records", "download"});
    // Two silences make record 1 skipped after two asks. The run ends with status 4, yet the other
    // two records are printed, from number 2 on, and archived.
    EXPECT_EQ(r2.status, 4) << r2.err;
    EXPECT_NE(r2.err.find("no answer for record 1 (asked twice): skipped"), std::string::npos)
        << r2.err;
    const QJsonArray records = QJsonDocument::fromJson(QByteArray::fromStdString(r2.out)).array();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].toObject().value("number").toInt(), 2);
    EXPECT_EQ(ArchiveEntries(twice.DefaultArchive()).size(), 2u);
}

// Against the throwaway PostgreSQL server of ./test.sh (tests/archive/with-postgres.sh).
TEST(CliArchiveServer, MeasureAndDownloadIntoPostgreSQL) {
    const std::string server = TestServerUrl();
    // url points into server, which lives until the test ends.
    const char* url = server.c_str();
    if (server.empty()) {
        GTEST_SKIP() << "no PostgreSQL server (QUORIX_TEST_PG_URL)";
    }
    EnsureCoreApp();
    // The simulator's sample records of an earlier run in the same second are the same
    // records, which the archive keeps once: the test starts from an empty table.
    EmptyArchive(QString::fromUtf8(url));
    QString error;
    // Counts the server's entries through a fresh connection. Any failure gives -1 and leaves its
    // text in error for the assertion message.
    auto count = [&]() -> qint64 {
        const auto archive = CArchive::Open(QString::fromUtf8(url));
        const ArchiveResult<qint64> n =
            archive ? (*archive)->Count() : ArchiveResult<qint64>(archive.Error());
        error = n.ErrorText();
        return n ? *n : -1;
    };
    ASSERT_EQ(count(), 0) << error.toStdString();
    CSimProcess sim(59, {"--instant", "--records", "2"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult run = sim.Run({"measure", "--archive", url});
    EXPECT_EQ(run.status, 0) << run.err;
    const CliResult download = sim.Run({"records", "download", "--archive", url});
    EXPECT_EQ(download.status, 0) << download.err;
    // One measurement plus the two downloaded records make three rows.
    EXPECT_EQ(count(), 3);
}

// The test server's URL for another role.
std::string ServerAs(const char* user) {
    // Only the user name of the test server's URL changes.
    QUrl url(QString::fromStdString(TestServerUrl()));
    url.setUserName(QString::fromLatin1(user));
    return url.toString().toStdString();
}

// Runs statements on the test server's archive as the cluster's own user.
void GrantOnServer(const QStringList& statements) {
    EnsureCoreApp();
    const auto archive = CArchive::Open(QString::fromStdString(TestServerUrl()));
    ASSERT_TRUE(archive) << archive.ErrorText().toStdString();
    // The statements run on the archive's own connection, as the URL's user.
    QSqlQuery q(QSqlDatabase::database((*archive)->ConnectionName()));
    for (const QString& statement : statements) {
        ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
    }
}

// Every regular file below folder, read whole.
std::string AllFilesBelow(const std::string& folder) {
    std::string bytes;
    // The walk is recursive, so files in subfolders are read too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return bytes;
}

TEST(CliArchiveServer, RolesDecideWhatARunMayWrite) {
    if (TestServerUrl().empty()) {
        GTEST_SKIP() << "no PostgreSQL server (QUORIX_TEST_PG_URL)";
    }
    // The reader role may only select. The writer may select, insert and use sequences, but
    // nothing more.
    GrantOnServer(
        {QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO quorix_reader"),
         QStringLiteral("GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA public TO "
                        "quorix_writer"),
         QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO quorix_writer")});
    CSimProcess sim(61, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    // May insert, may not create: the archive is current, so nothing needs creating.
    const CliResult written = sim.Run({"measure", "--archive", ServerAs("quorix_writer")});
    EXPECT_EQ(written.status, 0) << written.err;
    // May only read: refused, kept in the queue for that server, and the run fails.
    const CliResult refused = sim.Run({"measure", "--archive", ServerAs("quorix_reader")});
    EXPECT_EQ(refused.status, 1) << refused.err;
    // The refused result stays in a local queue named by the reader's URL, and the message says
    // so.
    EXPECT_NE(refused.err.find("refused the result"), std::string::npos) << refused.err;
    EXPECT_NE(
        refused.err.find("1 measurements wait in the local queue for " + ServerAs("quorix_reader")),
        std::string::npos)
        << refused.err;
}

TEST(CliArchiveServer, APasswordNeverLeavesTheProgram) {
    // The password comes only from the environment, never from a URL given to the CLI.
    const std::string password = qgetenv("QUORIX_TEST_PG_PASSWORD").toStdString();
    if (TestServerUrl().empty() || password.empty()) {
        GTEST_SKIP() << "no PostgreSQL server (run under tests/archive/with-postgres.sh)";
    }
    // The user may read but not yet insert: the first run's result is refused and queued.
    GrantOnServer({QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO quorix_secret"),
                   QStringLiteral("REVOKE INSERT ON ALL TABLES IN SCHEMA public FROM "
                                  "quorix_secret")});
    CSimProcess sim(62, {"--instant", "--records", "2"});
    ASSERT_TRUE(sim.IsReady());
    CTempDir home;
    const std::string url = ServerAs("quorix_secret");
    std::string seen;  // everything the program showed or left
    // Each run adds its command line, stdout and stderr to seen. Debug logging is switched on for
    // every category, so logged text is checked as well.
    auto run = [&](std::vector<std::string> args,
                   std::vector<std::pair<std::string, std::string>> env) {
        CliRun options;
        env.emplace_back("QT_LOGGING_RULES", "*.debug=true");
        options.env = env;
        // This is called at the process's first output, while it is still alive, so
        // /proc/pid/cmdline can still be read.
        options.onFirstOutput = [&seen](pid_t pid) {
            std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
            const std::string cmdline((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
            EXPECT_FALSE(cmdline.empty());
            seen += cmdline;
        };
        const CliResult r = sim.Run(std::move(args), options);
        seen += r.out + r.err;
        return r;
    };

    const CliResult queued =
        run({"records", "download", "--archive", url}, {{"PGPASSWORD", password}});
    // PGPASSWORD supplies the password, but insert has been revoked, so the download is refused
    // with status 1.
    EXPECT_EQ(queued.status, 1) << queued.err;
    EXPECT_NE(queued.err.find("refused"), std::string::npos) << queued.err;

    // From ~/.pgpass: the queue goes to the server once it may insert.
    GrantOnServer(
        {QStringLiteral("GRANT INSERT ON ALL TABLES IN SCHEMA public TO quorix_secret"),
         QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO quorix_secret")});
    {
        // The .pgpass fields are host:port:database:user:password, and the wildcards match any
        // server for this user. libpq ignores the file unless its mode is 0600, hence the chmod.
        std::ofstream pgpass(home.Path() + "/.pgpass");
        pgpass << "*:*:*:quorix_secret:" << password << "\n";
    }
    ASSERT_EQ(chmod((home.Path() + "/.pgpass").c_str(), 0600), 0);
    // HOME points at the new folder, so libpq finds this .pgpass, and no PGPASSWORD is given.
    const CliResult fromFile = run({"measure", "--archive", url}, {{"HOME", home.Path()}});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;

    const CliResult wrong =
        run({"measure", "--archive", url}, {{"PGPASSWORD", "Wrong-" + password}});
    // A wrong password fails with the server's message and status 1.
    EXPECT_EQ(wrong.status, 1) << wrong.err;
    EXPECT_NE(wrong.err.find("password authentication failed"), std::string::npos) << wrong.err;

    // Everything the runs left on disk is read whole and searched too.
    seen += AllFilesBelow(sim.PortsDir());  // settings, archive and queues
    EXPECT_EQ(seen.find(password), std::string::npos);
    // Finding the user name proves that seen really holds the runs' output, so the missing
    // password is meaningful.
    EXPECT_NE(seen.find("quorix_secret"), std::string::npos);  // the grep looked at the runs
}

TEST(CliArchive, AnArchiveThatCannotBeOpenedStopsBeforeAnythingIsSent) {
    CSimProcess sim(52, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    // The archive cannot be created under /proc, so the run stops with status 1, points to
    // --no-archive, and the simulator receives nothing.
    const CliResult r = sim.Run({"measure", "--archive", "/proc/quorix/archive.sqlite"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("--no-archive"), std::string::npos) << r.err;
    EXPECT_TRUE(sim.ReceivedCodes().empty());
}

// The download's fault table, the same as the window's: the same counts, the same requests.
class CliDownloadFault : public testing::TestWithParam<DownloadFault> {};

TEST_P(CliDownloadFault, GivesTheTablesCounts) {
    const DownloadFault& fault = GetParam();
    // Each table row becomes simulator options: one --corrupt noend:1c per damaged index entry,
    // one --silent c4 per silenced record request, and --hangup c4 for a line dropped at a record
    // request.
    std::vector<std::string> simArgs = {"--instant", "--records", std::to_string(fault.records)};
    for (int i = 0; i < fault.damagedIndexEntries; ++i) {
        simArgs.insert(simArgs.end(), {"--corrupt", "noend:1c"});
    }
    for (int i = 0; i < fault.silencedRecordRequests; ++i) {
        simArgs.insert(simArgs.end(), {"--silent", "c4"});
    }
    if (fault.hangUpOnRecordRequest) {
        simArgs.insert(simArgs.end(), {"--hangup", "c4"});
    }
    CSimProcess sim(61, simArgs);
    ASSERT_TRUE(sim.IsReady());
    CliRun run;
    std::string timeout = "1";
    // The signal is sent once stderr shows that reading has begun. With a 60 s timeout, only the
    // signal can end the run within 20 s.
    if (fault.cancelOnRecordRequest) {
        // Ctrl+C while the first record request waits (far longer than this test).
        run.interruptOn = "reading " + std::to_string(fault.records) + " records";
        timeout = "60";
    }
    const CliResult r = sim.Run({"--timeout", timeout, "--json", "records", "download"}, run);
    // Not one of the minute's waits: the signal ends it at once.
    EXPECT_LT(r.elapsed, 20s);

    using End = CMemoryDownload::End;
    // The expected status follows from the row: 3 for a lost line, 130 when cancelled, 4 for a
    // damaged index or any unanswered or unlisted record, and 0 otherwise.
    const int status =
        fault.end == End::LineLost                                                      ? 3
        : fault.end == End::Cancelled                                                   ? 130
        : fault.end == End::IndexDamaged || fault.unanswered > 0 || fault.notListed > 0 ? 4
                                                                                        : 0;
    EXPECT_EQ(r.status, status) << r.err;
    // One record gives "downloaded 1 record, 0 unanswered" and three give "downloaded 3 records,
    // …".
    const std::string counts = "downloaded " + std::to_string(fault.downloaded) +
                               (fault.downloaded == 1 ? " record, " : " records, ") +
                               std::to_string(fault.unanswered) + " unanswered";
    EXPECT_NE(r.err.find(counts), std::string::npos) << r.err;
    const std::string added =
        std::to_string(fault.added) + " of " + std::to_string(fault.downloaded) + " records added";
    EXPECT_NE(r.err.find(added), std::string::npos) << r.err;
    // The archive must hold exactly the row's count of added records.
    EXPECT_EQ(static_cast<int>(ArchiveEntries(sim.DefaultArchive()).size()), fault.added);
    // A cancelled run or a damaged index prints nothing. Otherwise the printed array holds exactly
    // the downloaded records, in the row's order of numbers.
    if (fault.end == End::Cancelled || fault.end == End::IndexDamaged) {
        EXPECT_EQ(r.out, "");
    } else {
        const QJsonDocument printed = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
        ASSERT_TRUE(printed.isArray()) << r.out;
        EXPECT_EQ(printed.array().size(), fault.downloaded);
        std::vector<int> numbers;
        for (const QJsonValue& record : printed.array()) {
            numbers.push_back(record.toObject().value("number").toInt());
        }
        EXPECT_EQ(numbers, fault.numbers);
    }
    // The index and record requests, in order.
    std::vector<int> requests;
    // An index request (0xc1) is noted as kIndexRequest, and a record request (0xc4) as the record
    // number in its first payload byte.
    for (const Bytes& frame : sim.Frames("rx")) {
        if (frame.size() > 3 && frame[1] == 0xc1) {
            requests.push_back(kIndexRequest);
        } else if (frame.size() > 3 && frame[1] == 0xc4) {
            requests.push_back(frame[3]);
        }
    }
    // The requests must match the table's in number and order, retries included.
    EXPECT_EQ(requests, fault.requests);
}

// Each case is named after its row in the table.
INSTANTIATE_TEST_SUITE_P(Table, CliDownloadFault, testing::ValuesIn(DownloadFaults()),
                         [](const testing::TestParamInfo<DownloadFault>& info) {
                             return std::string(info.param.name);
                         });

// --- Faults ------------------------------------------------------------------------------

struct FaultCase {
    std::vector<std::string> simArgs;
    std::vector<std::string> cliArgs;
    int status;
    std::string message;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << Join(c.simArgs) << " / " << Join(c.cliArgs);
}

class CliFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CliFault, FailsWithItsStatusWithinTheTimeOut) {
    CSimProcess sim(39, GetParam().simArgs);
    ASSERT_TRUE(sim.IsReady());
    // Each case runs with a 1 s timeout, followed by its own arguments.
    std::vector<std::string> args = {"--timeout", "1"};
    args.insert(args.end(), GetParam().cliArgs.begin(), GetParam().cliArgs.end());
    const CliResult r = sim.Run(args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // One time-out of a second at most, with room for a loaded machine.
    EXPECT_LT(r.elapsed, 10s);
}

// The statuses are 4 for an unanswered command, 3 for a line that went away, and 5 for a failure
// the instrument reports.
INSTANTIATE_TEST_SUITE_P(
    Instrument, CliFault,
    testing::Values(
        FaultCase{{"--instant", "--silent", "a1"}, {"info"}, 4, "connect acknowledgement"},
        FaultCase{{"--instant", "--silent", "b1"}, {"info"}, 4, "parameters"},
        FaultCase{{"--instant", "--silent", "b2"}, {"measure"}, 4, "start of the measurement"},
        FaultCase{{"--instant", "--silent", "d3"}, {"memo", "set", "tester", "Bo"}, 4, "tester"},
        FaultCase{{"--instant", "--hangup", "a1"}, {"info"}, 3, "went away"},
        FaultCase{{"--instant", "--hangup", "b2"}, {"measure"}, 3, "went away"},
        FaultCase{{"--instant", "--records", "2", "--hangup", "c4"},
                  {"records", "get", "1"},
                  3,
                  "went away"},
        FaultCase{{"--instant", "--power-error", "b3"}, {"measure"}, 5, "0xb3: test again"},
        FaultCase{{"--instant", "--power-error", "b5"},
                  {"power", "on"},
                  5,
                  "0xb5: switch the instrument off"},
        FaultCase{{"--instant", "--fail-measurement"}, {"measure"}, 5, "sampling communication"},
        FaultCase{
            {"--instant", "--fail-power"}, {"power", "on"}, 5, "power source communication"}));

TEST(CliFaults, UnansweredDisconnectStillPrintsTheDataThenFails) {
    // Only the final disconnect goes unanswered, so both records are already read, printed and
    // archived, and only status 4 reports the missing acknowledgement.
    CSimProcess sim(53, {"--instant", "--records", "2", "--silent", "a2"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult r = sim.Run({"--timeout", "1", "records", "download", "--json"});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("disconnect acknowledgement"), std::string::npos) << r.err;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array().size(), 2);
    EXPECT_EQ(ArchiveEntries(sim.DefaultArchive()).size(), 2u);
}

TEST(CliFaults, ADamagedIndexIsNeverAnEmptyMemory) {
    // The first index entry is damaged on the line. An instrument without records answers
    // nothing at all; one whose answer was damaged must not pass for it.
    CSimProcess sim(57, {"--instant", "--records", "3", "--corrupt", "noend:1c"});
    ASSERT_TRUE(sim.IsReady());
    const CliResult r = sim.Run({"--timeout", "1", "--json", "records", "download"});
    // A damaged index gives status 4 and a message about the index, never an empty result.
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("index"), std::string::npos) << r.err;
    const QJsonDocument printed = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    ASSERT_TRUE(printed.isArray()) << r.out;
    // The records the rest of the index named are still read.
    EXPECT_LE(printed.array().size(), 2);
    // Record 1's index entry was damaged, so record 1 is never printed.
    for (const QJsonValue& record : printed.array()) {
        EXPECT_NE(record.toObject().value("number").toInt(), 1);
    }
}

TEST(CliFaults, SilentInstrumentTimesOutAfterTheGivenTime) {
    CSimProcess sim(40, {"--instant", "--silent", "a1"});
    ASSERT_TRUE(sim.IsReady());
    // The run must last at least the 1.5 s timeout and well under 15 s.
    const CliResult r = sim.Run({"--timeout", "1.5", "info"});
    EXPECT_EQ(r.status, 4);
    EXPECT_GE(r.elapsed, 1500ms);
    EXPECT_LT(r.elapsed, 15s);
}

TEST(CliFaults, RunTimeoutBoundsAMeasurement) {
    // The paced instrument takes about five seconds; one second is not enough.
    CSimProcess sim(41, {});
    ASSERT_TRUE(sim.IsReady());
    // A 1 s --run-timeout ends the measurement early with status 4 and a message about the result.
    const CliResult r = sim.Run({"--run-timeout", "1", "measure"});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("the result"), std::string::npos) << r.err;
    EXPECT_LT(r.elapsed, 10s);
    // The run is left with the back command and the line disconnected.
    EXPECT_EQ(sim.WaitForReceived(4), (std::vector<uint8_t>{0xa1, 0xb2, 0xb5, 0xa2}));
}

// --- Ctrl+C ----------------------------------------------------------------------------

TEST(CliInterrupt, CtrlCDuringAMeasurementSendsBackAndDisconnects) {
    CSimProcess sim(42, {});  // paced: the run lasts about five seconds
    ASSERT_TRUE(sim.IsReady());
    CliRun run;
    // The signal is sent when stderr first shows "progress 10%".
    run.interruptOn = "progress 10%";
    const CliResult r = sim.Run({"measure", "--json"}, run);
    // 130 is 128 plus SIGINT's 2, and nothing reaches stdout.
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_EQ(sim.WaitForReceived(4), (std::vector<uint8_t>{0xa1, 0xb2, 0xb5, 0xa2}));
    // The third frame, the one sent after the interrupt, carries the filler payload.
    EXPECT_EQ(Payload(sim.Frames("rx")[2]), kFiller);
    // The instrument is back at its title screen, and no result followed.
    EXPECT_FALSE(sim.LastSentPayload(0x5b).empty());
    EXPECT_TRUE(sim.LastSentPayload(0xdb).empty());
}

TEST(CliInterrupt, CtrlCDuringPowerOnSwitchesThePowerOff) {
    CSimProcess sim(43, {});
    ASSERT_TRUE(sim.IsReady());
    CliRun run;
    run.interruptOn = "ramping up";
    const CliResult r = sim.Run({"power", "on"}, run);
    EXPECT_EQ(r.status, 130) << r.err;
    // Four frames: the interrupt makes the run send 0xb6 after the start 0xb2 and before the
    // disconnect.
    EXPECT_EQ(sim.WaitForReceived(4), (std::vector<uint8_t>{0xa1, 0xb2, 0xb6, 0xa2}));
}

TEST(CliInterrupt, SignalWhileWaitingForAnAnswerDisconnects) {
    // The answer never comes; the signal ends the wait long before the time-out.
    struct Case {
        int signal;
        int status;
        const char* message;
        const char* silent;  // the command left unanswered
        std::vector<uint8_t> received;
    };
    // The cases are SIGINT and SIGTERM while the parameters read goes unanswered, then SIGINT
    // while waiting for the connect acknowledgement. The statuses 130 and 143 are 128 plus the
    // signal number.
    for (const Case& c : {Case{SIGINT, 130, "interrupted", "b1", {0xa1, 0xb1, 0xa2}},
                          Case{SIGTERM, 143, "terminated", "b1", {0xa1, 0xb1, 0xa2}},
                          Case{SIGINT, 130, "interrupted", "a1", {0xa1, 0xa2}}}) {
        CSimProcess sim(48, {"--instant", "--silent", c.silent});
        ASSERT_TRUE(sim.IsReady());
        CliRun run;
        // The signal comes 500 ms into a 60 s wait.
        run.interruptAfter = 500ms;
        run.signal = c.signal;
        const CliResult r = sim.Run({"--timeout", "60", "info"}, run);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_LT(r.elapsed, 20s);
        // Even a run stopped by a signal sends the disconnect.
        EXPECT_EQ(sim.WaitForReceived(c.received.size()), c.received);
    }
}

TEST(CliProgress, ABarOnATerminal) {
    CSimProcess sim(49, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    CliRun run;
    // With stderr on a terminal, progress is a 20-character bar redrawn after \r, so 50% shows ten
    // #. The plain "progress N%" lines are not written.
    run.bStderrTerminal = true;
    const CliResult r = sim.Run({"measure", "--json"}, run);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\r[##########..........] 50% Ix="), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\r[####################] 100% Ix="), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("progress 5%"), std::string::npos) << r.err;
    EXPECT_TRUE(JsonObject(r.out).contains("zx_ohm")) << r.out;
}

// --- The port ----------------------------------------------------------------------------

TEST(CliPort, MissingPortSaysSoWithExit3) {
    CTempDir ports;
    // COM5 is looked up as com5 in the ports folder, and this link points to a device that does
    // not exist.
    const std::string link = ports.Path() + "/com5";
    ASSERT_EQ(symlink("/dev/quorix-no-such-device", link.c_str()), 0);
    const CliResult r = RunCli(Cli({"--port", "COM5", "info"}, ports.Path()));
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("COM5 (" + link + ") is not there"), std::string::npos) << r.err;
    // A missing device given by path fails the same way, with status 3.
    const CliResult path =
        RunCli(Cli({"--port", "/dev/quorix-no-such-device", "info"}, ports.Path()));
    EXPECT_EQ(path.status, 3);
    EXPECT_NE(path.err.find("is not there"), std::string::npos) << path.err;
}

TEST(CliPort, NotASerialDevice) {
    CTempDir ports;
    // /dev/null exists but is not a serial device, so the run gives status 3.
    const CliResult r = RunCli(Cli({"--port", "/dev/null", "info"}, ports.Path()));
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("not a serial device"), std::string::npos) << r.err;
}

TEST(CliPort, DevicePathWorksLikeItsComNumber) {
    CSimProcess sim(44, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    // The ports folder does not exist, so only the device path can reach the line.
    const CliResult r = RunCli(Cli({"--port", sim.Device(), "memo", "get"}, "/nonexistent"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("QX000001"), std::string::npos);
}

TEST(CliPort, LineLockedByAnotherProgramIsInUse) {
    CSimProcess sim(45, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    // An exclusive, nonblocking flock held by this test's own process.
    const int fd = open(sim.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const CliResult r = sim.Run({"info"});
    close(fd);
    EXPECT_EQ(r.status, 3);
    // The message names the lock holder by process name and pid. Nothing is sent, and once the
    // lock is released the same command works.
    EXPECT_NE(r.err.find("is in use by cli_tool_test (pid " + std::to_string(getpid()) + ")"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(sim.ReceivedCodes().empty());
    const CliResult free = sim.Run({"info"});
    EXPECT_EQ(free.status, 0) << free.err;
}

// Another serial program holds the simulator's line (lock and exclusive use): it is named,
// not a process that merely has the line open (this test, started before it).
TEST(CliPort, LineHeldByAnotherProgramNamesTheLockHolder) {
    CSimProcess sim(63, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    // This descriptor has the line open but holds no lock, so it must not be named.
    const int looker = open(sim.Device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(looker, 0);
    const LineHolder picocom(sim.Device(), "picocom");
    ASSERT_TRUE(picocom.IsHolding());
    const CliResult r = sim.Run({"info"});
    EXPECT_EQ(r.status, 3);
    // The named holder is the process holding the line, not this test, which opened it first.
    EXPECT_NE(r.err.find("is in use by picocom (pid " + std::to_string(picocom.Pid()) + ")"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(sim.ReceivedCodes().empty());
    close(looker);
}

// While a command runs, the line is open once, in the driver, which gives up exclusive use
// itself when it closes: no second descriptor of quorix-cli's own is left to clear exclusive
// use that another program has taken after the driver let go.
TEST(CliPort, OnlyTheDriverHasTheLineOpen) {
    CSimProcess sim(64, {});  // paced: the run lasts about five seconds
    ASSERT_TRUE(sim.IsReady());
    CliRun run;
    run.interruptOn = "progress 10%";
    int descriptors = -1;
    // Just before the signal, while the measurement runs, counts the entries in /proc/pid/fd that
    // point to the device.
    run.beforeSignal = [&](pid_t pid) {
        descriptors = 0;
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        for (const auto& entry : std::filesystem::directory_iterator(fds)) {
            std::error_code ec;
            if (std::filesystem::read_symlink(entry.path(), ec).string() == sim.Device()) {
                ++descriptors;
            }
        }
    };
    const CliResult r = sim.Run({"measure"}, run);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(descriptors, 1);
}

TEST(CliPort, NoPermissionNamesTheGroupAsAnUnprivilegedUser) {
    CSimProcess sim(46, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    // Changing the device's group needs root. The run itself is made unprivileged.
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to hand the device to the group dialout";
    }
    // The ports folder is opened to others so the unprivileged user can reach the device.
    ASSERT_EQ(chmod(sim.PortsDir().c_str(), 0755), 0);
    const group* dialout = getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    // The group becomes dialout while the owner stays (-1), and mode 0660 gives others no access.
    ASSERT_EQ(chown(sim.Device().c_str(), static_cast<uid_t>(-1), dialout->gr_gid), 0);
    ASSERT_EQ(chmod(sim.Device().c_str(), 0660), 0);
    CliRun run;
    run.bUnprivileged = true;
    const CliResult r = sim.Run({"info"}, run);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("no permission"), std::string::npos) << r.err;
    // The message names the owning group and how to join it.
    EXPECT_NE(r.err.find("the group that owns it, dialout (sudo adduser $USER dialout)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(sim.ReceivedCodes().empty());
    // With access, the same user is served.
    ASSERT_EQ(chmod(sim.Device().c_str(), 0666), 0);
    const CliResult ok = sim.Run({"memo", "get"}, run);
    EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST(CliPort, AnUnprivilegedUserUsesTheLineAgainAndAgain) {
    // The driver marks the tty for exclusive use; the simulator keeps its end open, so the
    // mark would refuse every later open but root's unless it is cleared on the way out.
    CSimProcess sim(60, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    ASSERT_EQ(chmod(sim.PortsDir().c_str(), 0755), 0);
    ASSERT_EQ(chmod(sim.Device().c_str(), 0666), 0);
    CliRun run;
    run.bUnprivileged = true;
    // Three runs in a row must all succeed, and each one needs the previous run to have cleared
    // exclusive use on its way out.
    for (int i = 0; i < 3; ++i) {
        const CliResult r = sim.Run({"memo", "get"}, run);
        EXPECT_EQ(r.status, 0) << "run " << i << ": " << r.err;
    }
}

TEST(CliPort, DefaultsComeFromConfigIni) {
    // A Config.ini beside the executable would win over the one under XDG_CONFIG_HOME.
    if (std::filesystem::exists(std::filesystem::path(QUORIX_CLI_EXE).parent_path() /
                                "Config.ini")) {
        GTEST_SKIP() << "a portable Config.ini beside the executable takes precedence";
    }
    CSimProcess sim(47, {"--instant"});
    ASSERT_TRUE(sim.IsReady());
    CTempDir config;
    std::filesystem::create_directories(config.Path() + "/quorix");
    // The run gives no --port, so it reaches the line the file names. The same 47 is passed to
    // CSimProcess.
    std::ofstream(config.Path() + "/quorix/Config.ini") << "47;9600";
    CliRun run;
    run.args = {"memo", "get"};
    run.portsDir = sim.PortsDir();
    run.env = {{"XDG_CONFIG_HOME", config.Path()}};
    const CliResult r = RunCli(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("QX000001"), std::string::npos);
}

}  // namespace

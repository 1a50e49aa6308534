// Screens of a run and of the history records, compared with their literal texts.

#include "screens/RunScreens.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Five blanks, then item, current and mode joined by slashes. It also serves as the header
// argument for the screens below.
const std::string kHeader = "     接地阻抗/3A/双频";

// The three texts are joined with '/' after a five-blank indent, so empty texts leave only the
// indent and the two slashes.
TEST(RunScreens, HeaderOfFiveBlanks) {
    EXPECT_EQ(FormatRunHeader("接地阻抗", "3A", "双频"), kHeader);
    // Before any run the remembered texts are empty.
    EXPECT_EQ(FormatRunHeader("", "", ""), "     //");
}

// Each screen is fixed text with CRLF line breaks. Where a header is passed in, it is copied
// unchanged as the first line.
TEST(RunScreens, StatusScreens) {
    EXPECT_EQ(TitleScreenText(), "\r\n\r\n\r\n       viroder\r\n           测试仪");
    EXPECT_EQ(PowerRampScreen(kHeader),
              "     接地阻抗/3A/双频\r\n\r\n        电源升压中\r\n          请稍候\r\n"
              "           ……\r\n\r\n     测试中请注意安全！");
    EXPECT_EQ(TestPreparingScreen("     //"),
              "     //\r\n\r\n        测试准备中\r\n          请稍候\r\n"
              "           ……\r\n\r\n     测试中请注意安全！");
    EXPECT_EQ(PowerOutputScreen("     电源模式/1A/单频"),
              "     电源模式/1A/单频\r\n\r\n         电源输出中\r\n         请注意安全\r\n"
              "            ……\r\n\r\n   按关闭电源按钮结束测试！");
    EXPECT_EQ(PowerCommFailureScreen(), "\r\n\r\n\r\n       电源通信失败\r\n   请将仪器关机重启！");
    EXPECT_EQ(SamplingCommFailureScreen(), "\r\n\r\n       采样通信失败\r\n   请将仪器关机重启！");
    EXPECT_EQ(SwitchingPowerOffScreen(), "\r\n\r\n\r\n     正在关闭电源，请稍候");
    EXPECT_EQ(PrintingScreen(), "\r\n\r\n\r\n    正在打印，请稍候……");
    EXPECT_EQ(PrintedScreen(), "\r\n\r\n\r\n         打印结束");
    EXPECT_EQ(SavingScreen(), "\r\n\r\n\r\n    正在保存，请稍候……");
    EXPECT_EQ(SavedScreen(), "\r\n\r\n\r\n         保存完毕");
}

// Codes 0xb5 and 0xba ask for a restart, while 0xb0, 0xb3 and 0xbc ask for a retest. The
// neighbours 0xaf and 0xbd, and the low codes, give an empty string. The code is printed as two
// lowercase hex digits.
TEST(RunScreens, PowerErrorClasses) {
    const std::string restart =
        "\r\n\r\n          电源错误\r\n          ErrCode:0x%s\r\n          请将仪器关机重启！";
    struct ErrorCase {
        uint8_t code;
        std::string expected;
    };
    const std::vector<ErrorCase> cases = {
        {0xb5,
         "\r\n\r\n          电源错误\r\n          ErrCode:0xb5\r\n          请将仪器关机重启！"},
        {0xba,
         "\r\n\r\n          电源错误\r\n          ErrCode:0xba\r\n          请将仪器关机重启！"},
        {0xb0, "\r\n\r\n          电源错误\r\n          ErrCode:0xb0\r\n          请重新测试！"},
        {0xb3, "\r\n\r\n          电源错误\r\n          ErrCode:0xb3\r\n          请重新测试！"},
        {0xbc, "\r\n\r\n          电源错误\r\n          ErrCode:0xbc\r\n          请重新测试！"},
        {0xaf, ""},
        {0xbd, ""},
        {0x20, ""},
        {0x00, ""},
    };
    for (const ErrorCase& c : cases) {
        // int() makes a failure message print the code as a number rather than as a raw character.
        EXPECT_EQ(PowerErrorScreen(c.code), c.expected) << "code " << int(c.code);
    }
}

// Both frames fit percent = 5 × frame number, which is not capped: frame 21 shows 105%. Current
// and frequency are cut to one decimal rather than rounded (4.99 becomes 4.9, 49.99 becomes 49.9).
// The impedance uses the progress bands, so 0.0005 kΩ prints as 0.500Ω.
TEST(RunScreens, ProgressFrame) {
    // 4.99 A, 50.0 Hz, 0.0005 kΩ; the 21st frame of the run.
    const std::array<uint8_t, 12> payload = {0x14, 0xae, 0x9f, 0x40, 0x00, 0x00,
                                             0x48, 0x42, 0x6f, 0x12, 0x03, 0x3a};
    EXPECT_EQ(ProgressScreen(kHeader, DecodeProgress(payload).value(), 21),
              "     接地阻抗/3A/双频\r\n\r\n\r\n     测试中……105%\r\n\r\n"
              "    测试电流：4.9A\r\n    测试频率：50.0Hz\r\n    试品阻抗：0.500Ω\r\n\r\n"
              "    测试中请注意安全！");
    // 2.96 A, 49.99 Hz, 1.234 kΩ; the first frame.
    const std::array<uint8_t, 12> second = {0xa4, 0x70, 0x3d, 0x40, 0xc3, 0xf5,
                                            0x47, 0x42, 0xb6, 0xf3, 0x9d, 0x3f};
    EXPECT_EQ(ProgressScreen("     //", DecodeProgress(second).value(), 1),
              "     //\r\n\r\n\r\n     测试中……5%\r\n\r\n"
              "    测试电流：2.9A\r\n    测试频率：49.9Hz\r\n    试品阻抗：1.234kΩ\r\n\r\n"
              "    测试中请注意安全！");
}

// Rx is not in the payload; it is derived as Zx × cos φ, so 1234 Ω × cos 10° ≈ 1215.3 Ω prints as
// 1.215kΩ. The third float appears as Vx because the resistivity flag is false. The f1 and f2
// lines come from the nominal dual-frequency code 3, not from the payload. The last six bytes give
// the date, with year 25 read as 2025.
TEST(RunScreens, ResultWithVoltage) {
    // Zx 1.234 kΩ, Vx 0.05 V, Ix 12.5 A, φ 10°, 2025-03-09 08:05:07.
    const std::array<uint8_t, 22> payload = {0xb6, 0xf3, 0x9d, 0x3f, 0xcd, 0xcc, 0x4c, 0x3d,
                                             0x00, 0x00, 0x48, 0x41, 0x00, 0x00, 0x20, 0x41,
                                             25,   3,    9,    8,    5,    7};
    EXPECT_EQ(ResultScreen(kHeader, DecodeResult(payload).value(), false,
                           NominalFrequencies(FrequencyMode::Dual, 3)),
              "     接地阻抗/3A/双频\r\n\r\n"
              "         Rx=1.215kΩ\r\n"
              "         Zx=1.234kΩ\r\n"
              "         Vx=50.00mV\r\n"
              "         Ix=12.50A\r\n"
              "         φ=10.00°\r\n"
              "         f1=47.50Hz\r\n"
              "         f2=52.50Hz\r\n\r\n"
              "    2025-03-09 08:05:07");
}

// At φ = 180° the derived Rx is −100 Ω, and negatives fall into the milliohm band. With the flag
// true, the third float becomes ρ in Ωm; with the flag false, the same value reads as 150.0 V.
TEST(RunScreens, ResultWithResistivity) {
    // Zx 0.1 kΩ, ρ 150 Ωm, Ix 0.5 A, φ 180°, 2014-12-31 09:05:00.
    const std::array<uint8_t, 22> payload = {0xcd, 0xcc, 0xcc, 0x3d, 0x00, 0x00, 0x16, 0x43,
                                             0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x34, 0x43,
                                             14,   12,   31,   9,    5,    0};
    EXPECT_EQ(ResultScreen("     电阻率/1A/单频", DecodeResult(payload).value(), true,
                           NominalFrequencies(FrequencyMode::Single, 4)),
              "     电阻率/1A/单频\r\n\r\n"
              "         Rx=-100000.000mΩ\r\n"
              "         Zx=100.0Ω\r\n"
              "         ρ=150.0Ωm\r\n"
              "         Ix=0.500A\r\n"
              "         φ=180.0°\r\n"
              "         f1=60.00Hz\r\n"
              "         f2=60.00Hz\r\n\r\n"
              "    2014-12-31 09:05:00");
    // The same bytes read as a voltage when the item is not resistivity.
    const std::string asVoltage = ResultScreen("     //", DecodeResult(payload).value(), false,
                                               NominalFrequencies(FrequencyMode::Dual, 2));
    EXPECT_NE(asVoltage.find("\r\n         Vx=150.0V\r\n"), std::string::npos) << asVoltage;
    EXPECT_NE(asVoltage.find("\r\n         f1=55.00Hz\r\n         f2=65.00Hz\r\n"),
              std::string::npos)
        << asVoltage;
}

// A stored record: resistivity, current code 9, dual frequency; Rx 0.0125 kΩ, Zx 0.013 kΩ,
// ρ 2500 Ωm, Ix 3 A, φ -12.345°, f1 475.0, f2 525.0 (tenths of Hz), memos, date.
std::array<uint8_t, 61> StoredRecord(uint8_t item, uint8_t current, uint8_t mode) {
    // 61 bytes: three code bytes, then seven little-endian floats (28 bytes), three 8-byte memo
    // fields, and six date bytes.
    return {item, current, mode, 0xcd, 0xcc, 0x4c, 0x3c,      // Rx
            0xf4, 0xfd,    0x54, 0x3c,                        // Zx
            0x00, 0x40,    0x1c, 0x45,                        // ρ or Vx
            0x00, 0x00,    0x40, 0x40,                        // Ix
            0x1f, 0x85,    0x45, 0xc1,                        // φ
            0x00, 0x80,    0xed, 0x43,                        // f1
            0x00, 0x40,    0x03, 0x44,                        // f2
            10,   11,      1,    2,    62,   62,   62,   62,  // device number
            36,   62,      37,   62,   62,   62,   62,   62,  // tester
            0,    0,       0,    0,    0,    0,    0,    0,   // location
            15,   6,       1,    12,   0,    0};
}

// Unlike ResultScreen, values are indented eight blanks and Rx is taken as stored, not derived:
// 0.0125 kΩ prints as 12.50Ω. Frequencies stored in tenths print as 47.50Hz. Current code 9 reads
// as 5A. The time line is the row text passed in, not the record's own date bytes.
TEST(RecordScreen, EightBlanksAndTheRowTime) {
    const auto record = StoredRecord(5, 9, 2);
    EXPECT_EQ(RecordScreen(DecodeRecord(record).value(), "2014-12-31 09:05:00"),
              "     电阻率/5A/双频\r\n\r\n"
              "        Rx=12.50Ω\r\n"
              "        Zx=13.00Ω\r\n"
              "        ρ=2.500kΩm\r\n"
              "        Ix=3.000A\r\n"
              "        φ=-12.345°\r\n"
              "        f1=47.50Hz\r\n"
              "        f2=52.50Hz\r\n\r\n"
              "    2014-12-31 09:05:00");
}

// The current shown fits (code + 1) / 2 in integer division: 1 gives 1A, 7 gives 4A, 0 gives 0A,
// 255 gives 128A. Mode 1 reads as single frequency, while modes 0 and 2 read as dual. Only item 5
// turns the fifth line into ρ.
TEST(RecordScreen, ItemCurrentAndModeCodes) {
    struct CodeCase {
        uint8_t item, current, mode;
        std::string firstLine;
        std::string fifthLine;
    };
    const std::vector<CodeCase> cases = {
        {1, 1, 1, "     接地阻抗/1A/单频", "        Vx=2500.0V"},
        {2, 3, 2, "     电源模式/2A/双频", "        Vx=2500.0V"},
        {4, 7, 0, "     电流桩/4A/双频", "        Vx=2500.0V"},
        {5, 5, 1, "     电阻率/3A/单频", "        ρ=2.500kΩm"},
        // Unknown item code: empty name and a voltage.
        {0, 0, 1, "     /0A/单频", "        Vx=2500.0V"},
        {6, 255, 1, "     /128A/单频", "        Vx=2500.0V"},
    };
    for (const CodeCase& c : cases) {
        const auto record = StoredRecord(c.item, c.current, c.mode);
        const std::string screen = RecordScreen(DecodeRecord(record).value(), "");
        // Keeps everything up to the first CRLF, which is the header line.
        EXPECT_EQ(screen.substr(0, screen.find("\r\n")), c.firstLine);
        EXPECT_NE(screen.find("\r\n" + c.fifthLine + "\r\n"), std::string::npos) << screen;
        // Without a clicked row the time line is empty.
        EXPECT_EQ(screen.substr(screen.size() - 8), "\r\n\r\n    ");
    }
}

// The used count is padded to three digits and is not clamped to the capacity of 100, so 255
// prints as-is. Row numbers carry no padding.
TEST(HistoryTexts, CounterHelpAndCleared) {
    EXPECT_EQ(HistoryCounterText(7), "可存100条     已用007条");
    EXPECT_EQ(HistoryCounterText(0), "可存100条     已用000条");
    EXPECT_EQ(HistoryCounterText(100), "可存100条     已用100条");
    EXPECT_EQ(HistoryCounterText(255), "可存100条     已用255条");
    EXPECT_EQ(HistoryRowNumber(12), "12");
    EXPECT_EQ(HistoryRowNumber(0), "0");
    EXPECT_EQ(HistoryHelpScreen(),
              "\r\n      在历史数据索引中\r\n\r\n      单击鼠标左键显示\r\n      当前条历史数据"
              "\r\n\r\n      单击鼠标右键删除\r\n      当前条历史数据");
    EXPECT_EQ(HistoryClearedScreen(), "\r\n\r\n\r\n     下位机历史数据已清空");
}

// Leading blanks and a plus sign are accepted, and any text after the digits is ignored. The
// result wraps to one byte: 256 gives 0, 300 gives 44, −1 gives 255. Text with no digits, and the
// 21-digit value, give 0.
TEST(HistoryTexts, RecordNumberOfARow) {
    struct NumberCase {
        std::string text;
        uint8_t expected;
    };
    const std::vector<NumberCase> cases = {
        {"12", 12},
        {"  7", 7},
        {"255", 255},
        {"256", 0},
        {"300", 44},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-1", 255},
        {"+5", 5},
        {"100000000000000000000", 0},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(ParseRecordNumber(c.text), c.expected) << c.text;
    }
}

}  // namespace

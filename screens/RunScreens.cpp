/*
 * Builds the console's status panel texts. Each Chinese source string passes through ScreenTr, and
 * the run screens get the header from FormatRunHeader prefixed via WithHeader. The measured-value
 * screens of a finished run and of a stored record both go through ValuesScreen, differing in
 * indent and in where their frequency and time texts come from. ParseRecordNumber turns a history
 * row's number back into the instrument's one-byte record number.
 */
#include "screens/RunScreens.h"

#include <cctype>

#include "screens/Translate.h"
#include "screens/ValueFormat.h"

namespace {

// A status screen that carries the run header as its first line.
std::string WithHeader(std::string_view header, std::string_view rest) {
    // Nothing is inserted between the two: each rest text starts with CR LF, which ends the header
    // line.
    std::string text(header);
    text += rest;
    return text;
}

}  // namespace

std::string TitleScreenText() {
    return ScreenTr("RunScreens", "\r\n\r\n\r\n       viroder\r\n           测试仪");
}

std::string FormatRunHeader(std::string_view item, std::string_view current,
                            std::string_view mode) {
    std::string text = "     ";
    text += item;
    text += '/';
    text += current;
    text += '/';
    text += mode;
    return text;
}

std::string PowerRampScreen(std::string_view header) {
    return WithHeader(header, ScreenTr("RunScreens",
                                       "\r\n\r\n        电源升压中\r\n          请稍候\r\n"
                                       "           ……\r\n\r\n     测试中请注意安全！"));
}

std::string PowerCommFailureScreen() {
    return ScreenTr("RunScreens", "\r\n\r\n\r\n       电源通信失败\r\n   请将仪器关机重启！");
}

std::string TestPreparingScreen(std::string_view header) {
    return WithHeader(header, ScreenTr("RunScreens",
                                       "\r\n\r\n        测试准备中\r\n          请稍候\r\n"
                                       "           ……\r\n\r\n     测试中请注意安全！"));
}

std::string SamplingCommFailureScreen() {
    return ScreenTr("RunScreens", "\r\n\r\n       采样通信失败\r\n   请将仪器关机重启！");
}

std::string PowerOutputScreen(std::string_view header) {
    return WithHeader(header, ScreenTr("RunScreens",
                                       "\r\n\r\n         电源输出中\r\n         请注意安全\r\n"
                                       "            ……\r\n\r\n   按关闭电源按钮结束测试！"));
}

std::string PowerErrorScreen(uint8_t code) {
    const PowerErrorAdvice advice = AdviceForPowerError(code);
    // Codes the advice table does not know yield an empty text rather than a generic error screen.
    if (advice == PowerErrorAdvice::Unknown) {
        return {};
    }
    const bool restart = advice == PowerErrorAdvice::Restart;
    // The high and low nibble give two lowercase hex digits, so code 0xb3 appears as b3 after the
    // 0x in the text.
    char hex[3] = {"0123456789abcdef"[code >> 4], "0123456789abcdef"[code & 0x0f], '\0'};
    std::string text = ScreenTr("RunScreens", "\r\n\r\n          电源错误\r\n          ErrCode:0x");
    text += hex;
    // The advice picks the closing line: either restart the instrument or repeat the test.
    text += restart ? ScreenTr("RunScreens", "\r\n          请将仪器关机重启！")
                    : ScreenTr("RunScreens", "\r\n          请重新测试！");
    return text;
}

std::string SwitchingPowerOffScreen() {
    return ScreenTr("RunScreens", "\r\n\r\n\r\n     正在关闭电源，请稍候");
}
std::string ConnectionLostScreen() {
    return ScreenTr("RunScreens", "\r\n\r\n\r\n      与仪器的连接已断开\r\n       本次测试未完成");
}
std::string PrintingScreen() {
    return ScreenTr("RunScreens", "\r\n\r\n\r\n    正在打印，请稍候……");
}
std::string PrintedScreen() {
    return ScreenTr("RunScreens", "\r\n\r\n\r\n         打印结束");
}
std::string SavingScreen() {
    return ScreenTr("RunScreens", "\r\n\r\n\r\n    正在保存，请稍候……");
}
std::string SavedScreen() {
    return ScreenTr("RunScreens", "\r\n\r\n\r\n         保存完毕");
}

std::string ProgressScreen(std::string_view header, const ProgressSample& sample, int count) {
    // Both readings are truncated to a tenth before being printed with one decimal, so 4.99 A
    // shows as 4.9 and is never rounded up to 5.0.
    const double current = TruncateToTenth(sample.currentAmperes);
    const double frequency = TruncateToTenth(sample.frequencyHz);
    const float ohms = sample.ImpedanceOhms();

    std::string text(header);
    text += ScreenTr("RunScreens", "\r\n\r\n\r\n     测试中……");
    // Each progress frame counts 5 percent, computed in long long so a large count cannot
    // overflow. A count of 3 shows 15, and counts past 20 show more than 100.
    text += std::to_string(5LL * count);
    text += ScreenTr("RunScreens", "%\r\n\r\n    测试电流：");
    text += FormatFixed(current, 1);
    text += ScreenTr("RunScreens", "A\r\n    测试频率：");
    text += FormatFixed(frequency, 1);
    text += ScreenTr("RunScreens", "Hz\r\n    试品阻抗：");
    text += FormatProgressImpedance(ohms);
    text += ScreenTr("RunScreens", "\r\n\r\n    测试中请注意安全！");
    return text;
}

std::string ValuesScreen(const ValuesScreenContent& c, std::size_t nIndent) {
    // Each value line starts on a new line followed by nIndent blanks. The extra CR LF after the
    // header leaves one empty line before Rx.
    const std::string lineBreak = "\r\n" + std::string(nIndent, ' ');
    std::string text = c.header;
    text += "\r\n";
    text += lineBreak;
    text += FormatImpedance("Rx", c.rxOhms);
    text += lineBreak;
    text += FormatImpedance("Zx", c.zxOhms);
    text += lineBreak;
    // The third value comes from one field: ρ for a resistivity run, otherwise the voltage Vx.
    text += c.resistivity ? FormatResistivity(c.voltageOrResistivity)
                          : FormatVoltage(c.voltageOrResistivity);
    text += lineBreak;
    text += FormatCurrent(c.ixAmperes);
    text += lineBreak;
    text += FormatPhase(c.phiDegrees);
    text += lineBreak;
    text += "f1=" + c.f1;
    text += lineBreak;
    text += "f2=" + c.f2;
    // The time sits after an empty line with a fixed four-blank indent, whatever nIndent is.
    text += "\r\n\r\n    ";
    text += c.time;
    return text;
}

std::string ResultScreen(std::string_view header, const MeasurementResult& result, bool resistivity,
                         std::optional<FrequencyPair> nominal) {
    // With no nominal frequencies, both labels come out as ".00Hz".
    const FrequencyLabels labels = FormatFrequencyLabel(nominal);
    return ValuesScreen({std::string(header), result.RxOhms(), result.ZxOhms(), resistivity,
                         result.voltageOrResistivity, result.ixAmperes, result.phiDegrees,
                         labels.f1, labels.f2, FormatDateTime(result.date)},
                        9);
}

std::string HistoryCounterText(uint8_t stored) {
    // The counter always has three zero-padded digits: 7 gives "007", and the byte's largest value
    // 255 still fits.
    const char digits[4] = {static_cast<char>('0' + stored / 100),
                            static_cast<char>('0' + stored / 10 % 10),
                            static_cast<char>('0' + stored % 10), '\0'};
    return ScreenArg(ScreenTr("RunScreens", "可存100条     已用%1条"), digits);
}

std::string HistoryRowNumber(uint8_t number) {
    // Unlike the counter, row numbers are not padded, so 7 gives "7".
    return std::to_string(number);
}

std::string HistoryHelpScreen() {
    return ScreenTr("RunScreens",
                    "\r\n      在历史数据索引中\r\n\r\n      单击鼠标左键显示\r\n"
                    "      当前条历史数据\r\n\r\n      单击鼠标右键删除\r\n"
                    "      当前条历史数据");
}

std::string HistoryClearedScreen() {
    return ScreenTr("RunScreens", "\r\n\r\n\r\n     下位机历史数据已清空");
}

uint8_t ParseRecordNumber(std::string_view text) {
    std::size_t i = 0;
    // Leading whitespace of any kind is skipped, not only blanks.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated modulo 256: only the low eight bits travel, and no digit string overflows.
    unsigned value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // The text "300" traces 3, then 30, then 300 & 0xff = 44.
        value = (value * 10 + static_cast<unsigned>(text[i] - '0')) & 0xffu;
        ++i;
    }
    if (negative) {
        // A minus sign gives the two's complement of the low byte: "-1" gives 255, and "-0" gives
        // 0.
        value = (0x100u - value) & 0xffu;
    }
    return static_cast<uint8_t>(value);
}

std::string ShownItemName(TestItem item) {
    const std::string name = TestItemName(item);
    // An empty name is returned unchanged without calling the translator.
    return name.empty() ? name : ScreenTr("TestItem", name.c_str());
}

std::string ShownModeName(bool bSingle) {
    return bSingle ? ScreenTr("FrequencyMode", "单频") : ScreenTr("FrequencyMode", "双频");
}

std::string RecordScreen(const StoredRecord& record, std::string_view recordTime) {
    // The current shown is the amperes belonging to the record's current code, followed by A.
    const std::string current = std::to_string(CurrentAmperes(record.current)) + "A";
    const std::string mode = ShownModeName(record.IsSingleFrequency());
    // Record screens indent values by eight blanks and take their frequencies from the record
    // itself with two decimals, not from nominal labels as ResultScreen does.
    return ValuesScreen(
        {FormatRunHeader(ShownItemName(record.item), current, mode), record.RxOhms(),
         record.ZxOhms(), record.IsResistivity(), record.voltageOrResistivity, record.ixAmperes,
         record.phiDegrees, FormatFixed(record.F1Hz(), 2) + "Hz",
         FormatFixed(record.F2Hz(), 2) + "Hz", std::string(recordTime)},
        8);
}

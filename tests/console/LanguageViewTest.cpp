// The console in both languages of the user interface: the buttons that follow a run, the
// run, result, history and memo texts, the record saved from the screen, and every screen
// inside the status panel. The same steps run in Chinese and in English, each with its own
// expected texts.

#include <gtest/gtest.h>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <array>

#include "export/RecordFile.h"
#include "screens/RunScreens.h"
#include "tests/console/ConsoleLine.h"
#include "tests/support/qt/LanguageScope.h"
#include "tests/support/qt/QtTestSupport.h"

namespace {

// 4.99 A, 50.0 Hz, 0.0005 kΩ.
const Bytes kProgress = {0x14, 0xae, 0x9f, 0x40, 0x00, 0x00, 0x48, 0x42, 0x6f, 0x12, 0x03, 0x3a};
// Zx 1.234 kΩ, Vx 0.05 V, Ix 12.5 A, φ 10°, 2025-03-09 08:05:07.
const Bytes kResult = {0xb6, 0xf3, 0x9d, 0x3f, 0xcd, 0xcc, 0x4c, 0x3d, 0x00, 0x00, 0x48,
                       0x41, 0x00, 0x00, 0x20, 0x41, 25,   3,    9,    8,    5,    7};
// Resistivity, 5A, dual; Rx 12.5 Ω, Zx 13 Ω, ρ 2500 Ωm, Ix 3 A, φ -12.345°, 47.5/52.5 Hz.
const Bytes kRecord = {5,    9,    2,    0xcd, 0xcc, 0x4c, 0x3c, 0xf4, 0xfd, 0x54, 0x3c, 0x00, 0x40,
                       0x1c, 0x45, 0x00, 0x00, 0x40, 0x40, 0x1f, 0x85, 0x45, 0xc1, 0x00, 0x80, 0xed,
                       0x43, 0x00, 0x40, 0x03, 0x44, 10,   11,   1,    2,    62,   62,   62,   62,
                       36,   62,   37,   62,   62,   62,   62,   62,   0,    0,    0,    0,    0,
                       0,    0,    0,    15,   6,    1,    12,   0,    0};

// What the operator sees in one language.
struct Texts {
    // Printed by PrintTo and used as the test-name suffix by the generator passed to
    // INSTANTIATE_TEST_SUITE_P, so it must stay a plain alphanumeric word that gtest accepts.
    const char* name;
    // Given to the language scope before the console is built; every other field is a text
    // expected under this language.
    UiLanguage language;
    QString start, back, powerOn, powerOff;
    QString item, frequencyModes, spacing;  // the combo entries, joined by '|'
    // preparing, progress and result are the screens of one measurement run; progress is the
    // screen after two progress frames, which shows 10%.
    QString preparing, progress, result;
    // powerRamp, powerOutput, powerError and switchingOff belong to the power source run; title is
    // the idle screen shown before a run and again after the power-off answer.
    QString powerRamp, powerOutput, powerError, switchingOff, title;
    QString printing, printed, saving, saved;
    QString historyCount, historyHelp, record;
    QString memoSaved;
    QByteArray resultFile;  // the saved record of the result screen, in GBK
};

// Numbers and units read the same in both languages, so this value block is shared by both result
// screens and only the header line before it differs.
const QString kResultValues = QStringLiteral(
    "\r\n\r\n"
    "         Rx=1.215kΩ\r\n"
    "         Zx=1.234kΩ\r\n"
    "         Vx=50.00mV\r\n"
    "         Ix=12.50A\r\n"
    "         φ=10.00°\r\n"
    "         f1=45.00Hz\r\n"
    "         f2=55.00Hz\r\n\r\n"
    "    2025-03-09 08:05:07");
// The record screen's value block, shared in the same way; it is followed by the record's own
// timestamp rather than the result's.
const QString kRecordValues = QStringLiteral(
    "\r\n\r\n"
    "        Rx=12.50Ω\r\n"
    "        Zx=13.00Ω\r\n"
    "        ρ=2.500kΩm\r\n"
    "        Ix=3.000A\r\n"
    "        φ=-12.345°\r\n"
    "        f1=47.50Hz\r\n"
    "        f2=52.50Hz\r\n\r\n"
    "    2014-12-31 09:05:00");
// The values of the result screen in GBK: Ω A6 B8, φ A6 D5, ° A1 E3.
const QByteArray kResultValuesGbk = QByteArray(
    "\r\n\r\n         Rx=1.215k\xa6\xb8\r\n         Zx=1.234k\xa6\xb8\r\n"
    "         Vx=50.00mV\r\n         Ix=12.50A\r\n         \xa6\xd5=10.00\xa1\xe3\r\n"
    "         f1=45.00Hz\r\n         f2=55.00Hz\r\n\r\n    2025-03-09 08:05:07");

// Aggregate initialisation fills the fields by position, so these texts must follow the member
// order of Texts; swapping two texts of one type still compiles and fails only at run time.
const Texts kChinese = {
    "Chinese",
    UiLanguage::Chinese,
    QStringLiteral("开始测量"),
    QStringLiteral("返回"),
    QStringLiteral("开启电源"),
    QStringLiteral("关闭电源"),
    QStringLiteral("接地阻抗|电源模式|电压桩|电流桩|电阻率"),
    QStringLiteral("单频|双频"),
    QStringLiteral("等距|不等距"),
    QStringLiteral("     接地阻抗/3A/双频\r\n\r\n        测试准备中\r\n          请稍候\r\n"
                   "           ……\r\n\r\n     测试中请注意安全！"),
    QStringLiteral("     接地阻抗/3A/双频\r\n\r\n\r\n     测试中……10%\r\n\r\n"
                   "    测试电流：4.9A\r\n    测试频率：50.0Hz\r\n"
                   "    试品阻抗：0.500Ω\r\n\r\n    测试中请注意安全！"),
    QStringLiteral("     接地阻抗/3A/双频") + kResultValues,
    QStringLiteral("     电源模式/1A/单频\r\n\r\n        电源升压中\r\n          请稍候\r\n"
                   "           ……\r\n\r\n     测试中请注意安全！"),
    QStringLiteral("     电源模式/1A/单频\r\n\r\n         电源输出中\r\n         请注意安全\r\n"
                   "            ……\r\n\r\n   按关闭电源按钮结束测试！"),
    QStringLiteral("\r\n\r\n          电源错误\r\n          ErrCode:0xb5\r\n"
                   "          请将仪器关机重启！"),
    QStringLiteral("\r\n\r\n\r\n     正在关闭电源，请稍候"),
    QStringLiteral("\r\n\r\n\r\n       viroder\r\n           测试仪"),
    QStringLiteral("\r\n\r\n\r\n    正在打印，请稍候……"),
    QStringLiteral("\r\n\r\n\r\n         打印结束"),
    QStringLiteral("\r\n\r\n\r\n    正在保存，请稍候……"),
    QStringLiteral("\r\n\r\n\r\n         保存完毕"),
    QStringLiteral("可存100条     已用003条"),
    QStringLiteral(
        "\r\n      在历史数据索引中\r\n\r\n      单击鼠标左键显示\r\n      当前条历史数据"
        "\r\n\r\n      单击鼠标右键删除\r\n      当前条历史数据"),
    QStringLiteral("     电阻率/5A/双频") + kRecordValues,
    QStringLiteral("保存设备编号成功"),
    // 接 BD D3, 地 B5 D8, 阻 D7 E8, 抗 BF B9, 双 CB AB, 频 C6 B5.
    QByteArray("     \xbd\xd3\xb5\xd8\xd7\xe8\xbf\xb9/3A/\xcb\xab\xc6\xb5") + kResultValuesGbk,
};

// The English header is plain ASCII, so in its GBK record only the shared value block carries
// two-byte characters.
const Texts kEnglish = {
    "English",
    UiLanguage::English,
    QStringLiteral("Start test"),
    QStringLiteral("Back"),
    QStringLiteral("Power on"),
    QStringLiteral("Power off"),
    QStringLiteral("Impedance|Power source|Voltage stake|Current stake|Resistivity"),
    QStringLiteral("Single|Dual"),
    QStringLiteral("Equal|Unequal"),
    QStringLiteral("     Impedance/3A/Dual\r\n\r\n    Preparing the test\r\n       Please wait\r\n"
                   "           ……\r\n\r\n  Stay safe while testing!"),
    QStringLiteral("     Impedance/3A/Dual\r\n\r\n\r\n     Testing……10%\r\n\r\n"
                   "    Current:   4.9A\r\n    Frequency: 50.0Hz\r\n"
                   "    Impedance: 0.500Ω\r\n\r\n  Stay safe while testing!"),
    QStringLiteral("     Impedance/3A/Dual") + kResultValues,
    QStringLiteral(
        "     Power source/1A/Single\r\n\r\n     Power ramping up\r\n       Please wait\r\n"
        "           ……\r\n\r\n  Stay safe while testing!"),
    QStringLiteral(
        "     Power source/1A/Single\r\n\r\n      Power output on\r\n      Mind your safety\r\n"
        "            ……\r\n\r\n  Press Power off to end\r\n        the test!"),
    QStringLiteral("\r\n\r\n        Power error\r\n          ErrCode:0xb5\r\n"
                   "  Restart the instrument!"),
    QStringLiteral("\r\n\r\n\r\n  Switching the power off,\r\n       please wait"),
    QStringLiteral("\r\n\r\n\r\n       viroder\r\n          Tester"),
    QStringLiteral("\r\n\r\n\r\n  Printing, please wait……"),
    QStringLiteral("\r\n\r\n\r\n     Printing finished"),
    QStringLiteral("\r\n\r\n\r\n   Saving, please wait……"),
    QStringLiteral("\r\n\r\n\r\n       Saving finished"),
    QStringLiteral("Holds 100     Used 003"),
    QStringLiteral("\r\n     In the history index\r\n\r\n     Left click: show\r\n     the record"
                   "\r\n\r\n     Right click: delete\r\n     the record"),
    QStringLiteral("     Resistivity/5A/Dual") + kRecordValues,
    QStringLiteral("Device number saved"),
    QByteArray("     Impedance/3A/Dual") + kResultValuesGbk,
};

// gtest looks up a PrintTo overload for the parameter type to print a value in its messages; this
// one prints only the language name instead of a byte dump of the struct.
void PrintTo(const Texts& texts, std::ostream* os) {
    *os << texts.name;
}

// Item texts in index order; a combo without entries gives an empty list, whose join is an empty
// string.
QStringList Entries(const QComboBox* pCombo) {
    QStringList entries;
    for (int i = 0; i < pCombo->count(); ++i) {
        entries << pCombo->itemText(i);
    }
    return entries;
}

// The application exists before the language is set up and the console built.
struct Application {
    Application() { TestApp(); }
};

class LanguageView : public ::testing::TestWithParam<Texts> {
protected:
    // A failed ASSERT in SetUp skips the test body, so no test runs against a console whose
    // language could not be set or which is not ready.
    void SetUp() override {
        ASSERT_TRUE(m_scope.Ready(GetParam().language)) << "quorix_en.qm not found";
        ASSERT_TRUE(c.IsReady());
    }
    // A click on a disabled button is ignored by Qt, so the check names the button here instead of
    // letting the test fail later on a frame that never came.
    void Click(QPushButton* pButton) {
        ASSERT_TRUE(pButton->isEnabled()) << pButton->text().toStdString();
        QTest::mouseClick(pButton, Qt::LeftButton);
    }
    // setCurrentIndex does not emit activated, which Qt raises only for user choices, so the
    // signal is emitted by hand to reach the view's handlers; it is emitted even when the index
    // was already current.
    static void Choose(QComboBox* pCombo, int index) {
        pCombo->setCurrentIndex(index);
        emit pCombo->activated(index);
    }
    // Screens that follow a click are compared at once in these tests, while screens that follow a
    // Respond are checked through WaitFor.
    bool ScreenIs(const QString& text) {
        return WaitFor([&] { return c.m_view->m_strScreen == text; });
    }

    // Members are built in declaration order, so the application comes first, the language scope
    // second and the console last; reordering them would build the console's widgets before the
    // application or the language scope exist.
    Application m_app;
    LanguageScope m_scope{GetParam().language};
    CConsoleOnLine c;
};

TEST_P(LanguageView, MeasurementButtonsAndScreens) {
    const Texts& t = GetParam();
    CQuorixView& v = *c.m_view;
    // Comparing the joined entries shows a wrong order, a missing entry or an extra one in a
    // single message.
    EXPECT_EQ(Entries(v.m_comboItem).join(u'|'), t.item);
    EXPECT_EQ(Entries(v.m_comboFreqMode).join(u'|'), t.frequencyModes);
    EXPECT_EQ(Entries(v.m_comboSpacing).join(u'|'), t.spacing);
    EXPECT_EQ(v.m_strScreen, t.title);
    ASSERT_EQ(v.m_btnStart->text(), t.start);

    Click(v.m_btnStart);
    // Only the size of the start frame is checked here; its bytes do not depend on the language
    // and are compared in RunViewTest.
    EXPECT_EQ(c.NextFrame().size(), 14u);
    EXPECT_EQ(v.m_btnStart->text(), t.back);
    c.Respond(0xbb, {0x01});
    EXPECT_TRUE(ScreenIs(t.preparing)) << v.m_strScreen.toStdString();
    // Each progress frame adds 5 percent, so these two give the 10% of t.progress.
    c.Respond(0xcb, kProgress);
    c.Respond(0xcb, kProgress);
    EXPECT_TRUE(ScreenIs(t.progress)) << v.m_strScreen.toStdString();
    c.Respond(0xdb, kResult);
    EXPECT_TRUE(ScreenIs(t.result)) << v.m_strScreen.toStdString();
    // The caption keeps the back text after the result, because the next press returns.
    EXPECT_EQ(v.m_btnStart->text(), t.back);
    // The record is saved as the screen shows it, in GBK.
    EXPECT_EQ(RecordFileBytes(v.m_strScreen).value_or(QByteArray()), t.resultFile);

    // The instrument prints and stores the result.
    Click(v.m_btnPrint);
    // The printing screen is set by the click itself, before any answer, so it is compared without
    // waiting.
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xb3));
    EXPECT_EQ(v.m_strScreen, t.printing);
    c.Respond(0x3b, {0x00});
    EXPECT_TRUE(ScreenIs(t.printed));
    Click(v.m_btnSave);
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xb4));
    EXPECT_EQ(v.m_strScreen, t.saving);
    c.Respond(0x4b, {0x00});
    EXPECT_TRUE(ScreenIs(t.saved));
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xc1));  // the history index is read again

    Click(v.m_btnStart);
    // The return sends its own frame, and the caption goes back to the start text without waiting
    // for an answer.
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xb5));
    EXPECT_EQ(v.m_btnStart->text(), t.start);
}

TEST_P(LanguageView, PowerSourceButtonsAndScreens) {
    const Texts& t = GetParam();
    CQuorixView& v = *c.m_view;
    // Entry 1 is the power source item in both languages, the second entry of t.item; current
    // entry 0 gives the 1A of the header.
    Choose(v.m_comboItem, 1);
    Choose(v.m_comboCurrent, 0);
    ASSERT_EQ(v.m_btnStart->text(), t.powerOn);
    Click(v.m_btnStart);
    // Power source mode, 1A, single frequency 45 Hz, equal spacing, 20 m: the same bytes in
    // either language.
    EXPECT_EQ(c.NextFrame(), (Bytes{0x24, 0xb2, 0x09, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00, 0x14,
                                    0x00, 0x14, 0x2e, 0x2a}));
    // While power is on, the caption offers to switch it off.
    EXPECT_EQ(v.m_btnStart->text(), t.powerOff);
    c.Respond(0xab, {0x01});
    EXPECT_TRUE(ScreenIs(t.powerRamp)) << v.m_strScreen.toStdString();
    c.Respond(0xfb, {0x00});
    EXPECT_TRUE(ScreenIs(t.powerOutput)) << v.m_strScreen.toStdString();
    // The error byte is shown in hex as ErrCode:0xb5 in both languages.
    c.Respond(0xeb, {0xb5});
    EXPECT_TRUE(ScreenIs(t.powerError)) << v.m_strScreen.toStdString();
    // After a power error the caption still offers power off, so the operator can end the run.
    EXPECT_EQ(v.m_btnStart->text(), t.powerOff);

    Click(v.m_btnStart);
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xb6));
    EXPECT_EQ(v.m_strScreen, t.switchingOff);
    c.Respond(0x6b, {0x00});
    // The switching-off screen stays until the 0x6b answer brings back the title.
    EXPECT_TRUE(ScreenIs(t.title));
    EXPECT_EQ(v.m_btnStart->text(), t.powerOn);
}

TEST_P(LanguageView, HistoryRecordAndMemo) {
    const Texts& t = GetParam();
    CQuorixView& v = *c.m_view;
    // The upload button is clicked directly, without Click's check that it is enabled.
    QTest::mouseClick(v.m_btnUpload, Qt::LeftButton);
    ASSERT_EQ(c.NextFrame(), FillerFrame(0xc1));
    // Three index answers are written; the list must reach three rows before the counter and the
    // help screen are read, and the counter then shows 003 in either language.
    c.Respond(0x1c, {3, 12, 14, 12, 31, 9, 5, 0});
    c.Respond(0x1c, {3, 2, 25, 3, 9, 8, 5, 7});
    c.Respond(0x1c, {3, 7, 0, 1, 1, 0, 0, 0});
    ASSERT_TRUE(WaitFor([&] { return v.m_listHistory->rowCount() == 3; }));
    EXPECT_EQ(v.m_staticHistoryCount->text(), t.historyCount);
    EXPECT_EQ(v.m_strScreen, t.historyHelp);

    // A table's mouse events go to its viewport, so the click lands on the centre of the first
    // row's first cell in viewport coordinates.
    const QRect row = v.m_listHistory->visualItemRect(v.m_listHistory->item(0, 0));
    QTest::mouseClick(v.m_listHistory->viewport(), Qt::LeftButton, {}, row.center());
    // Opening a record sends a 14-byte request, and the record answer fills the screen with the
    // header and values of kRecord.
    ASSERT_EQ(c.NextFrame().size(), 14u);
    c.Respond(0x4c, kRecord);
    EXPECT_TRUE(ScreenIs(t.record)) << v.m_strScreen.toStdString();

    BoxRecorder boxes;
    // OnMemoSaved is called directly, without going through a memo form.
    v.OnMemoSaved(MemoField::DeviceNumber);
    // Exactly one box must be recorded for the saved memo, carrying the language's text.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, t.memoSaved);
}

// Every screen of the language fits the status panel at the form's own size: no line wider
// than the panel, no more lines than it holds.
TEST_P(LanguageView, EveryScreenFitsThePanel) {
    // The screens here are built directly by the screen functions under the language the fixture's
    // scope set, so this test needs neither a run nor the texts of its parameter.
    CQuorixView& v = *c.m_view;
    const QFontMetrics metrics(v.m_staticScreen->font());
    // contentsRect leaves out the label's frame and margins, so only the area text can take is
    // measured.
    const QSize panel = v.m_staticScreen->contentsRect().size();
    // A panel with no width or height means the form was not laid out, and the test stops there.
    ASSERT_GT(panel.width(), 0);
    ASSERT_GT(panel.height(), 0);

    // Values are chosen to give long formatted numbers, with negative signs and three whole
    // digits.
    MeasurementResult result;
    result.zxKiloOhms = 123.45678f;
    result.voltageOrResistivity = -123.456f;
    result.ixAmperes = 12.345f;
    result.phiDegrees = -123.456f;
    // Zero-initialised with {}; only the fields the progress screen shows are then set.
    ProgressSample progress{};
    progress.currentAmperes = 12.34f;
    progress.frequencyHz = 52.5f;
    progress.impedanceKiloOhms = 123.456f;
    // Every field other than item, current and mode stays zero.
    StoredRecord record{};
    record.item = TestItem::VoltagePile;
    record.current = TestCurrent::A5;
    record.mode = FrequencyMode::Single;
    // The widest header of a run: the longest item name, 5 A, a single frequency.
    const std::string header =
        FormatRunHeader(ShownItemName(TestItem::VoltagePile), "5A", ShownModeName(true));
    // Two power error codes are listed because the error screen's closing line depends on the
    // code, as the 0xb3 and 0xba screens of RunViewTest show; the two result screens cover a call
    // with true and a frequency pair and a call with false and no pair.
    const std::string screens[] = {
        TitleScreenText(),
        PowerRampScreen(header),
        PowerCommFailureScreen(),
        TestPreparingScreen(header),
        SamplingCommFailureScreen(),
        PowerOutputScreen(header),
        PowerErrorScreen(0xb5),
        PowerErrorScreen(0xb0),
        SwitchingPowerOffScreen(),
        ConnectionLostScreen(),
        PrintingScreen(),
        PrintedScreen(),
        SavingScreen(),
        SavedScreen(),
        ProgressScreen(header, progress, 20),
        ResultScreen(header, result, true, FrequencyPair{47.5, 52.5}),
        ResultScreen(header, result, false, std::nullopt),
        HistoryHelpScreen(),
        HistoryClearedScreen(),
        RecordScreen(record, "2014-12-31 09:05:00"),
    };
    for (const std::string& screen : screens) {
        // split keeps empty parts, so blank lines count: a screen laid out like the measurement
        // result splits into 11 parts and needs 11 times lineSpacing of height.
        const QStringList lines = QString::fromStdString(screen).split(QStringLiteral("\r\n"));
        EXPECT_LE(static_cast<int>(lines.size()) * metrics.lineSpacing(), panel.height()) << screen;
        for (const QString& line : lines) {
            // Each line is measured on its own in the panel's font against the panel's width.
            EXPECT_LE(metrics.horizontalAdvance(line), panel.width())
                << "\"" << line.toStdString() << "\" in\n"
                << screen;
        }
    }
    // Every caption of the form fits its control: labels and buttons.
    for (const QLabel* label : v.findChildren<QLabel*>()) {
        // a= and b= carry no word: the same in either language, drawn as they always were.
        if (label == v.m_staticScreen || label->text().isEmpty() || label->text().endsWith(u'=')) {
            continue;
        }
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << label->text().toStdString();
    }
    // Taking 6 pixels from each width leaves 3 on each side for the button's frame and margins.
    for (const QPushButton* button : v.findChildren<QPushButton*>()) {
        // The button's frame and margins take a few pixels on each side.
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()),
                  button->width() - 6)
            << button->text().toStdString();
    }
    // The history counter fits its own label.
    const QFontMetrics counter(v.m_staticHistoryCount->font());
    // The counter is measured with the text for 100 rather than its current text, so the check
    // does not depend on which history has been read.
    EXPECT_LE(counter.horizontalAdvance(QString::fromStdString(HistoryCounterText(100))),
              v.m_staticHistoryCount->width());
}

// Each test runs once per language, named with the suffix Chinese or English, for example
// BothLanguages/LanguageView.HistoryRecordAndMemo/English.
INSTANTIATE_TEST_SUITE_P(BothLanguages, LanguageView, ::testing::Values(kChinese, kEnglish),
                         [](const ::testing::TestParamInfo<Texts>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

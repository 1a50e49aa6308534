// The run state machine of the console on the offscreen platform: real widgets and clicks,
// command frames read from a real line, responses written to it.

#include <gtest/gtest.h>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "console/FwNumEdt.h"
#include "tests/console/ConsoleLine.h"

namespace {

// 4.99 A, 50.0 Hz, 0.0005 kΩ.
const Bytes kProgress = {0x14, 0xae, 0x9f, 0x40, 0x00, 0x00, 0x48, 0x42, 0x6f, 0x12, 0x03, 0x3a};
// Zx 1.234 kΩ, Vx 0.05 V, Ix 12.5 A, φ 10°, 2025-03-09 08:05:07.
const Bytes kResult = {0xb6, 0xf3, 0x9d, 0x3f, 0xcd, 0xcc, 0x4c, 0x3d, 0x00, 0x00, 0x48,
                       0x41, 0x00, 0x00, 0x20, 0x41, 25,   3,    9,    8,    5,    7};

// The idle screen, shown before a run, after a return once the instrument answers, and after the
// power-off answer.
const QString kTitle = QStringLiteral("\r\n\r\n\r\n       viroder\r\n           测试仪");

class RunView : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp ends the test before its body runs against a console that is not
    // ready.
    void SetUp() override { ASSERT_TRUE(c.IsReady()); }

    // Qt ignores a click on a disabled button, so the assertion names the button instead of
    // letting the test fail later on a missing frame.
    void Click(QPushButton* pButton) {
        ASSERT_TRUE(pButton->isEnabled()) << pButton->text().toStdString();
        QTest::mouseClick(pButton, Qt::LeftButton);
    }
    // Chooses an entry as the operator does: select it and report the choice.
    static void Choose(QComboBox* pCombo, int index) {
        pCombo->setCurrentIndex(index);
        emit pCombo->activated(index);
    }
    bool ScreenIs(const QString& text) {
        return WaitFor([&] { return c.m_view->m_strScreen == text; });
    }
    // Used where only the head of the screen matters to the check.
    bool ScreenStartsWith(const QString& text) {
        return WaitFor([&] { return c.m_view->m_strScreen.startsWith(text); });
    }
    // Controls that EnableInputs switches, besides the start button.
    bool InputsEnabled() const {
        const CQuorixView& v = *c.m_view;
        return v.m_comboItem->isEnabled() && v.m_comboFreqMode->isEnabled() &&
               v.m_comboFrequency->isEnabled() && v.m_comboCurrent->isEnabled() &&
               v.m_editDevice->isEnabled() && v.m_btnReadParams->isEnabled() &&
               v.m_btnUpload->isEnabled() && v.m_btnClear->isEnabled();
    }
    // This is not the negation of InputsEnabled: with some controls on and some off both return
    // false, so each state is asserted in full.
    bool InputsDisabled() const {
        const CQuorixView& v = *c.m_view;
        return !v.m_comboItem->isEnabled() && !v.m_comboFreqMode->isEnabled() &&
               !v.m_comboFrequency->isEnabled() && !v.m_comboCurrent->isEnabled() &&
               !v.m_editDevice->isEnabled() && !v.m_btnReadParams->isEnabled() &&
               !v.m_btnUpload->isEnabled() && !v.m_btnClear->isEnabled();
    }

    CConsoleOnLine c;
};

TEST_F(RunView, MeasurementFromStartToResultAndBack) {
    CQuorixView& v = *c.m_view;
    // ProgressCount drives the percentage on the progress screen; each progress frame adds one.
    CResponseReceiver& rx = c.m_owner->m_receiver;
    for (int i = 0; i < 7; ++i) {
        rx.CountProgressFrame();  // left over from an earlier run: the press zeroes it
    }
    Click(v.m_btnStart);
    // 接地阻抗, 3A, 双频, 45/55Hz, 等距, 20 m.
    EXPECT_EQ(c.NextFrame(), (Bytes{0x24, 0xb2, 0x09, 0x01, 0x05, 0x02, 0x01, 0x01, 0x00, 0x14,
                                    0x00, 0x14, 0x32, 0x2a}));
    // The start press zeroed the seven frames counted above, so the first progress frame of this
    // run starts from zero.
    EXPECT_EQ(rx.ProgressCount(), 0);
    EXPECT_EQ(v.m_btnStart->text(), QStringLiteral("返回"));
    // During a measurement the start button, the inputs, print and save all stay off until a
    // result or a failure.
    EXPECT_FALSE(v.m_btnStart->isEnabled());
    EXPECT_TRUE(InputsDisabled());
    EXPECT_FALSE(v.m_btnPrint->isEnabled());
    EXPECT_FALSE(v.m_btnSave->isEnabled());
    EXPECT_EQ(v.m_strScreen, kTitle);  // unchanged until the first answer

    c.Respond(0xbb, {0x01});
    EXPECT_TRUE(
        ScreenIs(QStringLiteral("     接地阻抗/3A/双频\r\n\r\n        测试准备中\r\n"
                                "          请稍候\r\n           ……\r\n\r\n"
                                "     测试中请注意安全！")));
    // Two frames at 5 percent each give the 10% expected below.
    c.Respond(0xcb, kProgress);
    c.Respond(0xcb, kProgress);
    EXPECT_TRUE(
        ScreenIs(QStringLiteral("     接地阻抗/3A/双频\r\n\r\n\r\n     测试中……10%\r\n\r\n"
                                "    测试电流：4.9A\r\n    测试频率：50.0Hz\r\n"
                                "    试品阻抗：0.500Ω\r\n\r\n    测试中请注意安全！")));
    EXPECT_FALSE(v.m_btnStart->isEnabled());

    // The operator changes the item text meanwhile: the header keeps the texts of the start.
    v.m_comboItem->setEditText(QStringLiteral("电阻率"));
    c.Respond(0xdb, kResult);
    const QString result = QStringLiteral(
        "     接地阻抗/3A/双频\r\n\r\n"
        "         Rx=1.215kΩ\r\n"
        "         Zx=1.234kΩ\r\n"
        "         ρ=50.00mΩm\r\n"
        "         Ix=12.50A\r\n"
        "         φ=10.00°\r\n"
        "         f1=45.00Hz\r\n"
        "         f2=55.00Hz\r\n\r\n"
        "    2025-03-09 08:05:07");
    EXPECT_TRUE(ScreenIs(result));
    // The label holds the same text with \n in place of each \r\n.
    EXPECT_EQ(v.m_staticScreen->text(), QString(result).replace(QStringLiteral("\r\n"), "\n"));
    // A result zeroes the count again, so the next run starts again from 5%.
    EXPECT_EQ(rx.ProgressCount(), 0);
    // With the result in, start (now a return), print and save are on, while the inputs stay off.
    EXPECT_TRUE(v.m_btnStart->isEnabled());
    EXPECT_TRUE(v.m_btnPrint->isEnabled());
    EXPECT_TRUE(v.m_btnSave->isEnabled());
    EXPECT_EQ(v.m_btnStart->text(), QStringLiteral("返回"));
    EXPECT_TRUE(InputsDisabled());

    // The edit text is put back before the return, so the checks after it see the item's own text
    // again.
    v.m_comboItem->setEditText(QStringLiteral("接地阻抗"));
    Click(v.m_btnStart);
    // The return sends its frame and re-enables the inputs at once, without waiting for an answer.
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xb5));
    EXPECT_EQ(v.m_btnStart->text(), QStringLiteral("开始测量"));
    EXPECT_TRUE(v.m_btnStart->isEnabled());
    EXPECT_TRUE(InputsEnabled());
    EXPECT_FALSE(v.m_btnPrint->isEnabled());
    EXPECT_FALSE(v.m_btnSave->isEnabled());
    // The item rule is applied again: no spacing inputs for 接地阻抗.
    EXPECT_FALSE(v.m_comboSpacing->isEnabled());
    EXPECT_EQ(v.m_strScreen, result);  // until the instrument's title answer
    c.Respond(0x5b, {0x00});
    EXPECT_TRUE(ScreenIs(kTitle));
}

TEST_F(RunView, PercentageRestartsAfterAResultAndIsNotCapped) {
    CQuorixView& v = *c.m_view;
    // 21 frames at 5% each give 105%, which shows that the percentage does not stop at 100.
    for (int i = 0; i < 21; ++i) {
        c.Respond(0xcb, kProgress);
        // One frame at a time, as the instrument sends them.
        ASSERT_TRUE(WaitFor([&] { return c.m_owner->m_receiver.ProgressCount() == i + 1; }));
    }
    EXPECT_TRUE(v.m_strScreen.contains(QStringLiteral("\r\n     测试中……105%\r\n")));
    c.Respond(0xdb, kResult);
    // No run was started here, so the header shows empty item, current and mode between its
    // slashes.
    EXPECT_TRUE(ScreenStartsWith(QStringLiteral("     //\r\n\r\n         Rx=1.215kΩ")));
    c.Respond(0xcb, kProgress);
    // After the result the count starts again, and one frame shows 5%.
    EXPECT_TRUE(WaitFor([&] { return v.m_strScreen.contains(QStringLiteral("测试中……5%")); }));
}

TEST_F(RunView, StatusBeforeAnyRunHasAnEmptyHeader) {
    // Answers that arrive with no run show the same empty header.
    c.Respond(0xab, {0x01});
    EXPECT_TRUE(
        ScreenIs(QStringLiteral("     //\r\n\r\n        电源升压中\r\n          请稍候\r\n"
                                "           ……\r\n\r\n     测试中请注意安全！")));
    c.Respond(0xfb, {0x00});
    EXPECT_TRUE(
        ScreenIs(QStringLiteral("     //\r\n\r\n         电源输出中\r\n         请注意安全\r\n"
                                "            ……\r\n\r\n   按关闭电源按钮结束测试！")));
}

TEST_F(RunView, PowerModeOnErrorAndOff) {
    CQuorixView& v = *c.m_view;
    Choose(v.m_comboItem, 1);  // 电源模式: single frequency, "开启电源"
    Choose(v.m_comboCurrent, 0);
    ASSERT_EQ(v.m_btnStart->text(), QStringLiteral("开启电源"));
    Click(v.m_btnStart);
    // 电源模式, 1A, 单频, 45Hz, 等距, 20 m.
    EXPECT_EQ(c.NextFrame(), (Bytes{0x24, 0xb2, 0x09, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00, 0x14,
                                    0x00, 0x14, 0x2e, 0x2a}));
    EXPECT_EQ(v.m_btnStart->text(), QStringLiteral("关闭电源"));
    // Unlike a measurement, the button stays on while power is on, so it can switch power off.
    EXPECT_TRUE(v.m_btnStart->isEnabled());
    EXPECT_TRUE(InputsDisabled());

    c.Respond(0xab, {0x01});
    EXPECT_TRUE(
        ScreenStartsWith(QStringLiteral("     电源模式/1A/单频\r\n\r\n        电源升压中")));
    c.Respond(0xfb, {0x00});
    EXPECT_TRUE(
        ScreenStartsWith(QStringLiteral("     电源模式/1A/单频\r\n\r\n         电源输出中")));
    c.Respond(0xeb, {0xb5});
    EXPECT_TRUE(ScreenIs(QStringLiteral(
        "\r\n\r\n          电源错误\r\n          ErrCode:0xb5\r\n          请将仪器关机重启！")));
    // After the error, the caption still offers power off and the button stays on.
    EXPECT_EQ(v.m_btnStart->text(), QStringLiteral("关闭电源"));
    EXPECT_TRUE(v.m_btnStart->isEnabled());

    // The press sends the power-off frame and shows the waiting screen at once; the button stays
    // off until the answer, while the inputs are already back.
    Click(v.m_btnStart);
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xb6));
    EXPECT_EQ(v.m_strScreen, QStringLiteral("\r\n\r\n\r\n     正在关闭电源，请稍候"));
    EXPECT_FALSE(v.m_btnStart->isEnabled());
    EXPECT_EQ(v.m_btnStart->text(), QStringLiteral("关闭电源"));
    EXPECT_TRUE(InputsEnabled());
    EXPECT_TRUE(v.m_comboSpacing->isEnabled());  // no item rule here
    EXPECT_FALSE(v.m_btnPrint->isEnabled());
    EXPECT_FALSE(v.m_btnSave->isEnabled());

    // Only the 0x6b answer restores the title and the power-on caption.
    c.Respond(0x6b, {0x00});
    EXPECT_TRUE(ScreenIs(kTitle));
    EXPECT_EQ(v.m_btnStart->text(), QStringLiteral("开启电源"));
    EXPECT_TRUE(v.m_btnStart->isEnabled());
}

TEST_F(RunView, LostConnectionEndsTheRunButKeepsAResult) {
    const QString lost =
        QStringLiteral("\r\n\r\n\r\n      与仪器的连接已断开\r\n       本次测试未完成");
    // One case per state at the moment the connection is lost; the screen is either kept (result
    // true) or replaced by the lost text.
    const struct {
        const char* name;
        int item;             // test item index
        bool start;           // press the start button
        uint8_t code;         // response before the loss (0: none)
        bool result;          // the screen shown then stays
        const char* caption;  // of the start button afterwards
    } cases[] = {
        {"measuring", 0, true, 0xcb, false, "开始测量"},
        {"result shown", 0, true, 0xdb, true, "开始测量"},
        {"power output", 1, true, 0xfb, false, "开启电源"},
        {"no run", 0, false, 0, true, "开始测量"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Each case gets a fresh console line, so no state carries over from the case before.
        CConsoleOnLine line(42);
        ASSERT_TRUE(line.IsReady());
        CQuorixView& v = *line.m_view;
        Choose(v.m_comboItem, t.item);
        if (t.start) {
            QTest::mouseClick(v.m_btnStart, Qt::LeftButton);
            ASSERT_EQ(line.NextFrame().size(), 14u);
        }
        // Each response code gets the payload it needs: kProgress, kResult or a single zero byte.
        if (t.code == 0xcb) {
            line.Respond(0xcb, kProgress);
        } else if (t.code == 0xdb) {
            line.Respond(0xdb, kResult);
        } else if (t.code == 0xfb) {
            line.Respond(0xfb, {0x00});
        }
        // The screen change is awaited only when a response was written; the no-run case keeps the
        // title.
        if (t.code != 0) {
            ASSERT_TRUE(WaitFor([&] { return v.m_strScreen != kTitle; }));
        }
        const QString before = v.m_strScreen;
        // Called directly: a shown result and the idle title stay, while a measurement in progress
        // or power output gives way to the lost screen, and the power case ends on the power-on
        // caption.
        v.OnConnectionLost();
        EXPECT_EQ(v.m_strScreen, t.result ? before : lost);
        EXPECT_EQ(v.m_btnStart->text(), QString::fromUtf8(t.caption));
        // Print and save end off in every case, even when a result stays on the screen.
        EXPECT_FALSE(v.m_btnPrint->isEnabled());
        EXPECT_FALSE(v.m_btnSave->isEnabled());
    }
}

// The start button acts on the run's state, not on the text it shows: a caption in another
// language (or one that names another action) changes nothing of what a press does.
TEST_F(RunView, StartButtonActsOnItsStateWhateverItsCaption) {
    using Action = CQuorixView::StartAction;
    const QString lost =
        QStringLiteral("\r\n\r\n\r\n      与仪器的连接已断开\r\n       本次测试未完成");
    // Each case presses start pressesBefore times, writes a response, checks the action, then sets
    // a misleading caption and presses once more.
    const struct {
        const char* name;
        int item;           // test item index
        int pressesBefore;  // presses of the start button before the caption is changed
        uint8_t response;   // answer written after those presses (0: none)
        const char* caption;
        Action before;
        Bytes frame;  // what the press then sends
        Action after;
    } cases[] = {
        {"start a measurement",
         0,
         0,
         0,
         "Return",
         Action::StartTest,
         {0x24, 0xb2, 0x09, 0x01, 0x05, 0x02, 0x01, 0x01, 0x00, 0x14, 0x00, 0x14, 0x32, 0x2a},
         Action::Return},
        {"power on",
         1,
         0,
         0,
         "Power off",
         Action::PowerOn,
         {0x24, 0xb2, 0x09, 0x02, 0x05, 0x01, 0x01, 0x01, 0x00, 0x14, 0x00, 0x14, 0x32, 0x2a},
         Action::PowerOff},
        {"power off", 1, 1, 0xfb, "开启电源", Action::PowerOff, FillerFrame(0xb6),
         Action::PowerOff},
        {"return after a result", 0, 1, 0xdb, "Start measurement", Action::Return,
         FillerFrame(0xb5), Action::StartTest},
        {"return with the start caption", 0, 1, 0xdb, "开始测量", Action::Return, FillerFrame(0xb5),
         Action::StartTest},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // A new line per case keeps each case's state apart.
        CConsoleOnLine line(43);
        ASSERT_TRUE(line.IsReady());
        CQuorixView& v = *line.m_view;
        Choose(v.m_comboItem, t.item);
        for (int i = 0; i < t.pressesBefore; ++i) {
            QTest::mouseClick(v.m_btnStart, Qt::LeftButton);
            ASSERT_EQ(line.NextFrame().size(), 14u);
        }
        const QString screen = v.m_strScreen;
        // The result answer needs kResult as payload; any other code gets a single zero byte.
        if (t.response == 0xdb) {
            line.Respond(0xdb, kResult);
        } else if (t.response != 0) {
            line.Respond(t.response, {0x00});
        }
        if (t.response != 0) {
            // Waiting for the screen to change ensures the response was handled before the action
            // is read.
            ASSERT_TRUE(WaitFor([&] { return v.m_strScreen != screen; }));
        }
        ASSERT_TRUE(v.m_btnStart->isEnabled());
        ASSERT_EQ(v.GetStartAction(), t.before);
        // Only the widget's text is replaced; GetStartAction must read the same action afterwards.
        v.m_btnStart->setText(QString::fromUtf8(t.caption));

        QTest::mouseClick(v.m_btnStart, Qt::LeftButton);
        // The frame follows the action read before the caption was changed: the power-on case
        // sends a start frame although its caption reads Power off.
        EXPECT_EQ(line.NextFrame(), t.frame);
        EXPECT_EQ(v.GetStartAction(), t.after);
        // When the action stays the same, as for power off awaiting the instrument's answer, no
        // caption is compared.
        if (t.after != t.before) {
            // A new state brings its own caption.
            EXPECT_EQ(v.m_btnStart->text(), CQuorixView::StartCaption(t.after));
        }
    }

    // A run whose button shows the start caption still ends on a lost connection.
    CConsoleOnLine line(44);
    ASSERT_TRUE(line.IsReady());
    CQuorixView& v = *line.m_view;
    QTest::mouseClick(v.m_btnStart, Qt::LeftButton);
    ASSERT_EQ(line.NextFrame().size(), 14u);
    // The start caption is set on a running measurement; OnConnectionLost still ends the run,
    // returns to StartTest and restores the Chinese start caption.
    v.m_btnStart->setText(QStringLiteral("Start measurement"));
    v.OnConnectionLost();
    EXPECT_EQ(v.m_strScreen, lost);
    EXPECT_EQ(v.GetStartAction(), Action::StartTest);
    EXPECT_EQ(v.m_btnStart->text(), QStringLiteral("开始测量"));
}

// The parameter rules and the reading of a result go by the chosen entry, not by the text
// the entries carry: renamed entries (as in another language) give the same behaviour.
TEST_F(RunView, ParameterRulesFollowTheEntryNotItsText) {
    CQuorixView& v = *c.m_view;
    // Only the texts change and the indices stay, so the rules checked below must follow the
    // indices.
    const QStringList items = {"Earth impedance", "Power mode", "Voltage stake", "Current stake",
                               "Resistivity"};
    for (int i = 0; i < items.size(); ++i) {
        v.m_comboItem->setItemText(i, items[i]);
    }
    v.m_comboFreqMode->setItemText(0, QStringLiteral("Single"));
    v.m_comboFreqMode->setItemText(1, QStringLiteral("Dual"));
    v.m_comboSpacing->setItemText(0, QStringLiteral("Equal"));
    v.m_comboSpacing->setItemText(1, QStringLiteral("Unequal"));

    // Single frequency offers eight frequencies, with 47.5Hz at index 5; dual offers four.
    Choose(v.m_comboFreqMode, 0);
    EXPECT_EQ(v.m_comboFrequency->count(), 8);
    EXPECT_EQ(v.m_comboFrequency->itemText(5), QStringLiteral("47.5Hz"));
    Choose(v.m_comboFreqMode, 1);
    EXPECT_EQ(v.m_comboFrequency->count(), 4);

    Choose(v.m_comboItem, CQuorixView::kItemResistivity);
    EXPECT_EQ(v.GetStartAction(), CQuorixView::StartAction::StartTest);
    EXPECT_TRUE(v.m_editDistance->isEnabled());
    // Unequal spacing shows the a edit and hides the single distance, and equal spacing reverses
    // this.
    Choose(v.m_comboSpacing, 1);
    EXPECT_FALSE(v.m_editDistA->isHidden());
    EXPECT_TRUE(v.m_editDistance->isHidden());
    Choose(v.m_comboSpacing, 0);
    EXPECT_TRUE(v.m_editDistA->isHidden());
    EXPECT_FALSE(v.m_editDistance->isHidden());

    // The resistivity entry, whatever its text, reads the second value as ρ.
    Click(v.m_btnStart);
    ASSERT_EQ(c.NextFrame().size(), 14u);
    c.Respond(0xdb, kResult);
    // With the resistivity entry the second value of kResult is shown as ρ in place of Vx.
    EXPECT_TRUE(WaitFor([&] { return v.m_strScreen.contains(QStringLiteral("ρ=50.00mΩm")); }));
    EXPECT_FALSE(v.m_strScreen.contains(QStringLiteral("Vx=")));

    Click(v.m_btnStart);  // return
    ASSERT_EQ(c.NextFrame(), FillerFrame(0xb5));
    // Choosing the power item after dual mode brings the frequency mode back to single, with its
    // eight frequencies.
    Choose(v.m_comboItem, CQuorixView::kItemPowerMode);
    EXPECT_EQ(v.GetStartAction(), CQuorixView::StartAction::PowerOn);
    EXPECT_EQ(v.m_comboFreqMode->currentIndex(), 0);
    EXPECT_EQ(v.m_comboFrequency->count(), 8);
}

TEST_F(RunView, PowerOffAnswerWhileMeasuring) {
    CQuorixView& v = *c.m_view;
    Click(v.m_btnStart);
    ASSERT_EQ(c.NextFrame().size(), 14u);
    ASSERT_FALSE(v.m_btnStart->isEnabled());
    // A 0x6b answer during a measurement, with start off, ends the run on the title and the
    // power-on caption, even though the item is a measurement one.
    c.Respond(0x6b, {0x00});
    EXPECT_TRUE(WaitFor([&] { return v.m_btnStart->text() == QStringLiteral("开启电源"); }));
    EXPECT_TRUE(v.m_btnStart->isEnabled());
    EXPECT_EQ(v.m_strScreen, kTitle);
}

TEST_F(RunView, FailuresAndErrorsEnableTheStartButton) {
    struct FailureCase {
        uint8_t code;
        uint8_t byte;
        QString screen;
    };
    // Each case pairs a failure code and byte with the screen expected after it; 0xeb with 0x20
    // expects an empty screen.
    const std::vector<FailureCase> cases = {
        {0xab, 0x00, QStringLiteral("\r\n\r\n\r\n       电源通信失败\r\n   请将仪器关机重启！")},
        {0xbb, 0x02, QStringLiteral("\r\n\r\n       采样通信失败\r\n   请将仪器关机重启！")},
        {0xeb, 0xb3,
         QStringLiteral(
             "\r\n\r\n          电源错误\r\n          ErrCode:0xb3\r\n          请重新测试！")},
        {0xeb, 0xba,
         QStringLiteral("\r\n\r\n          电源错误\r\n          ErrCode:0xba\r\n"
                        "          请将仪器关机重启！")},
        {0xeb, 0x20, QString()},
    };
    CQuorixView& v = *c.m_view;
    for (const FailureCase& f : cases) {
        // The case before leaves the caption on 返回, so the test returns first; the first case
        // starts from the idle caption.
        if (v.m_btnStart->text() != QStringLiteral("开始测量")) {
            Click(v.m_btnStart);  // return
            ASSERT_EQ(c.NextFrame(), FillerFrame(0xb5));
        }
        Click(v.m_btnStart);
        ASSERT_EQ(c.NextFrame().size(), 14u);
        // A progress frame puts the console into measuring with start off, the state each failure
        // is written into.
        c.Respond(0xcb, kProgress);
        ASSERT_TRUE(
            ScreenStartsWith(QStringLiteral("     接地阻抗/3A/双频\r\n\r\n\r\n     测试中")));
        ASSERT_FALSE(v.m_btnStart->isEnabled());
        c.Respond(f.code, {f.byte});
        EXPECT_TRUE(ScreenIs(f.screen)) << int(f.code) << " " << int(f.byte);
        // Every failure turns start back on as a return and leaves print and save off.
        EXPECT_TRUE(v.m_btnStart->isEnabled());
        EXPECT_EQ(v.m_btnStart->text(), QStringLiteral("返回"));
        EXPECT_FALSE(v.m_btnPrint->isEnabled());
        EXPECT_FALSE(v.m_btnSave->isEnabled());
    }
}

TEST_F(RunView, ResistivityDistancesOnTheWire) {
    CQuorixView& v = *c.m_view;
    Choose(v.m_comboItem, 4);  // 电阻率
    ASSERT_TRUE(v.m_editDistance->isEnabled());
    v.m_editDistance->setText(QStringLiteral("25"));
    Click(v.m_btnStart);
    // 电阻率, 3A, 双频, 45/55Hz, 等距: a = b = 25.
    EXPECT_EQ(c.NextFrame(), (Bytes{0x24, 0xb2, 0x09, 0x05, 0x05, 0x02, 0x01, 0x01, 0x00, 0x19,
                                    0x00, 0x19, 0x40, 0x2a}));
    // After the first answer, the equal-spacing distance appears in both the a and b edits.
    c.Respond(0xbb, {0x01});
    ASSERT_TRUE(ScreenStartsWith(QStringLiteral("     电阻率/3A/双频")));
    EXPECT_EQ(v.m_editDistA->text(), QStringLiteral("25"));
    EXPECT_EQ(v.m_editDistB->text(), QStringLiteral("25"));
    c.Respond(0xdb, kResult);
    // The result enables the start button, which is awaited before the return.
    ASSERT_TRUE(WaitFor([&] { return v.m_btnStart->isEnabled(); }));

    Click(v.m_btnStart);  // return
    ASSERT_EQ(c.NextFrame(), FillerFrame(0xb5));
    // Unequal spacing sends a = 300, while DistanceOutOfRangeKeepsTheConsoleReady shows 300
    // refused as the single distance of equal spacing.
    Choose(v.m_comboSpacing, 1);  // 不等距
    Choose(v.m_comboCurrent, 4);  // 5A
    v.m_editDistA->setText(QStringLiteral("300"));
    v.m_editDistB->setText(QStringLiteral("45"));
    Click(v.m_btnStart);
    EXPECT_EQ(c.NextFrame(), (Bytes{0x24, 0xb2, 0x09, 0x05, 0x09, 0x02, 0x01, 0x02, 0x01, 0x2c,
                                    0x00, 0x2d, 0x6d, 0x2a}));
}

TEST_F(RunView, DistanceOutOfRangeKeepsTheConsoleReady) {
    CQuorixView& v = *c.m_view;
    BoxRecorder boxes;
    Choose(v.m_comboItem, 4);  // 电阻率
    v.m_editDistance->setText(QStringLiteral("300"));
    for (int i = 0; i < 3; ++i) {
        c.m_owner->m_receiver.CountProgressFrame();
    }
    Click(v.m_btnStart);
    // The refused start shows one box with the range message for kMaxSingleDistance under the 系统提示
    // caption, and sends nothing.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.toStdString(), DistanceRangeMessage(kMaxSingleDistance));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("系统提示"));
    EXPECT_TRUE(c.NothingSent());
    EXPECT_EQ(v.m_btnStart->text(), QStringLiteral("开始测量"));
    EXPECT_TRUE(v.m_btnStart->isEnabled());
    EXPECT_TRUE(InputsEnabled());
    // The press zeroes the three counted frames even though the run is refused.
    EXPECT_EQ(c.m_owner->m_receiver.ProgressCount(), 0);
    // Nothing was captured for a run that did not start.
    EXPECT_TRUE(v.m_strItem.isEmpty());

    // Corrected, the run starts with the distance typed.
    v.m_editDistance->setText(QStringLiteral("200"));
    // 200 is accepted and sent, and no second box appears.
    Click(v.m_btnStart);
    EXPECT_EQ(c.NextFrame(), (Bytes{0x24, 0xb2, 0x09, 0x05, 0x05, 0x02, 0x01, 0x01, 0x00, 0xc8,
                                    0x00, 0xc8, 0x9e, 0x2a}));
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(RunView, InstrumentPrintAndSave) {
    CQuorixView& v = *c.m_view;
    Click(v.m_btnStart);
    ASSERT_EQ(c.NextFrame().size(), 14u);
    c.Respond(0xdb, kResult);
    ASSERT_TRUE(WaitFor([&] { return v.m_btnPrint->isEnabled(); }));

    // Print turns its own button off until the 0x3b answer turns it back on.
    Click(v.m_btnPrint);
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xb3));
    EXPECT_EQ(v.m_strScreen, QStringLiteral("\r\n\r\n\r\n    正在打印，请稍候……"));
    EXPECT_FALSE(v.m_btnPrint->isEnabled());
    c.Respond(0x3b, {0x00});
    EXPECT_TRUE(ScreenIs(QStringLiteral("\r\n\r\n\r\n         打印结束")));
    EXPECT_TRUE(v.m_btnPrint->isEnabled());

    Click(v.m_btnSave);
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xb4));
    EXPECT_EQ(v.m_strScreen, QStringLiteral("\r\n\r\n\r\n    正在保存，请稍候……"));
    EXPECT_FALSE(v.m_btnSave->isEnabled());
    // The history list stays hidden during the save and is shown, with its group and counter, once
    // the index is requested again.
    EXPECT_TRUE(v.m_listHistory->isHidden());
    c.Respond(0x4b, {0x00});
    EXPECT_TRUE(ScreenIs(QStringLiteral("\r\n\r\n\r\n         保存完毕")));
    // The history index is reloaded and both instrument buttons end disabled.
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xc1));
    EXPECT_FALSE(v.m_listHistory->isHidden());
    EXPECT_FALSE(v.m_groupHistory->isHidden());
    EXPECT_FALSE(v.m_staticHistoryCount->isHidden());
    // After the save, print and save both end off.
    EXPECT_FALSE(v.m_btnPrint->isEnabled());
    EXPECT_FALSE(v.m_btnSave->isEnabled());
}

}  // namespace

// The measurement console on the offscreen platform, with real widgets, keys and clicks.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <array>
#include <memory>
#include <vector>

#include "ConsoleTestSupport.h"
#include "console/ConsoleIds.h"
#include "console/FwNumEdt.h"
#include "console/QuorixView.h"

namespace {

// Screen text the view keeps after start-up and after a read-back, with "\r\n" line ends; the
// screen label shows the same text with each "\r\n" turned into "\n".
const QString kTitle = QStringLiteral("\r\n\r\n\r\n       viroder\r\n           测试仪");
// The frequency code in the parameter bytes is the list index plus one: in the read-back cases
// code 7 shows "52.5Hz" (index 6) and code 8 shows "40Hz" (index 7).
const QStringList kSingleList = {"45Hz", "50Hz",   "55Hz",   "60Hz",
                                 "65Hz", "47.5Hz", "52.5Hz", "40Hz"};
// Half as many entries as the single list, so single indexes 4 to 7 have no dual counterpart.
const QStringList kDualList = {"45/55Hz", "55/65Hz", "47.5/52.5Hz", "40/60Hz"};

// Every control that EnableInputs switches.
const int kInputIds[] = {IDC_EDIT_DISTANCE,   IDC_EDIT_DIST_A,       IDC_EDIT_DIST_B,
                         IDC_COMBO_SPACING,   IDC_EDIT_DEVICE,       IDC_EDIT_TESTER,
                         IDC_EDIT_LOCATION,   IDC_COMBO_ITEM,        IDC_COMBO_FREQ_MODE,
                         IDC_COMBO_FREQUENCY, IDC_COMBO_CURRENT,     IDC_BTN_SAVE_DEVICE,
                         IDC_BTN_SAVE_TESTER, IDC_BTN_SAVE_LOCATION, IDC_BTN_READ_PARAMS,
                         IDC_BTN_START,       IDC_BTN_UPLOAD,        IDC_BTN_CLEAR};
// The controls that the test-item rule switches on only for resistivity (item index 4) and off for
// every other item.
const int kSpacingIds[] = {IDC_EDIT_DISTANCE, IDC_EDIT_DIST_A, IDC_EDIT_DIST_B, IDC_COMBO_SPACING};

// Each test builds, initialises and shows its own view in SetUp, so no test sees the combos, edits
// or enable states that another test left behind.
class ConsoleViewTest : public ::testing::Test {
protected:
    // The support library's application must exist before any widget is made, so it is created
    // once for the suite ahead of the first SetUp.
    static void SetUpTestSuite() { TestApp(); }

    void SetUp() override {
        m_pView = std::make_unique<CQuorixView>();
        // Fills the combos, the screen and the edits; StartUpState checks the view as it stands
        // right after this call and show.
        m_pView->OnInitialUpdate();
        m_pView->show();
    }

    // The instrument acknowledges a connection with these memo codes.
    void Connect(const std::array<uint8_t, 24>& codes = {}) { m_pView->OnMemoReceived(codes); }

    // qobject_cast yields null when the control of that id is another widget type, which is why
    // the entry tests ASSERT_NE before using the result.
    QComboBox* Combo(int nId) const { return qobject_cast<QComboBox*>(m_pView->GetDlgItem(nId)); }
    QLineEdit* Edit(int nId) const { return qobject_cast<QLineEdit*>(m_pView->GetDlgItem(nId)); }
    QPushButton* Button(int nId) const {
        return qobject_cast<QPushButton*>(m_pView->GetDlgItem(nId));
    }
    // isVisibleTo the view answers for the control's own hidden state even while the view itself
    // is not on screen.
    bool Shown(int nId) const { return m_pView->GetDlgItem(nId)->isVisibleTo(m_pView.get()); }
    bool Enabled(int nId) const { return m_pView->GetDlgItem(nId)->isEnabled(); }

    // Select-all and Backspace empty the edit, then every character goes in as a key press, so the
    // edit's own digit and length filters act on the text the way they do for the operator, which
    // setText would skip.
    void Type(int nId, const QString& text) {
        QLineEdit* pEdit = Edit(nId);
        pEdit->setFocus();
        pEdit->selectAll();
        QTest::keyClick(pEdit, Qt::Key_Backspace);
        QTest::keyClicks(pEdit, text);
    }

    // Owned by the fixture and destroyed after each test, taking all its child controls with it.
    std::unique_ptr<CQuorixView> m_pView;
};

TEST_F(ConsoleViewTest, StartUpState) {
    EXPECT_EQ(Combo(IDC_COMBO_ITEM)->currentText(), "接地阻抗");
    EXPECT_EQ(Combo(IDC_COMBO_FREQ_MODE)->currentText(), "双频");
    EXPECT_EQ(Combo(IDC_COMBO_CURRENT)->currentText(), "3A");
    EXPECT_EQ(Combo(IDC_COMBO_SPACING)->currentText(), "等距");
    EXPECT_EQ(Entries(Combo(IDC_COMBO_FREQUENCY)), kDualList);
    EXPECT_EQ(Combo(IDC_COMBO_FREQUENCY)->currentIndex(), 0);
    EXPECT_EQ(Button(IDC_BTN_START)->text(), "开始测量");

    // Until the instrument answers a connection, every input that EnableInputs switches stays off.
    for (int nId : kInputIds) {
        EXPECT_FALSE(Enabled(nId)) << nId;
    }
    // Print and instrument save stay off at start-up and, as the connect test shows, are not
    // switched on by a connection either.
    EXPECT_FALSE(Enabled(IDC_BTN_PRINT));
    EXPECT_FALSE(Enabled(IDC_BTN_SAVE));

    // The history panel stays hidden until an upload fills it.
    for (int nId : {IDC_LIST_HISTORY, IDC_GROUP_HISTORY, IDC_HISTORY_COUNT}) {
        EXPECT_FALSE(Shown(nId)) << nId;
    }
    // Equal spacing is the start-up layout, so only the single distance edit shows and the a/b
    // edits with their labels stay hidden.
    EXPECT_TRUE(Shown(IDC_EDIT_DISTANCE));
    for (int nId :
         {IDC_STATIC_A, IDC_EDIT_DIST_A, IDC_STATIC_METRE_A, IDC_STATIC_B, IDC_EDIT_DIST_B}) {
        EXPECT_FALSE(Shown(nId)) << nId;
    }

    // Eight zeros is the memo text before any connection reply arrives.
    for (int nId : {IDC_EDIT_DEVICE, IDC_EDIT_TESTER, IDC_EDIT_LOCATION}) {
        EXPECT_EQ(Edit(nId)->text(), "00000000") << nId;
    }
    for (int nId : {IDC_EDIT_DISTANCE, IDC_EDIT_DIST_A, IDC_EDIT_DIST_B}) {
        EXPECT_EQ(Edit(nId)->text(), "20") << nId;
    }
    EXPECT_EQ(m_pView->m_strScreen, kTitle);
    auto* pScreen = qobject_cast<QLabel*>(m_pView->GetDlgItem(IDC_SCREEN));
    EXPECT_EQ(pScreen->text(), QStringLiteral("\n\n\n       viroder\n           测试仪"));
    // The screen font must give a line height between 20 and 25 pixels on the offscreen platform.
    const QFontMetrics fm(pScreen->font());
    EXPECT_LE(fm.height(), 25);
    EXPECT_GE(fm.height(), 20);

    auto* pList = qobject_cast<QTableWidget*>(m_pView->GetDlgItem(IDC_LIST_HISTORY));
    ASSERT_EQ(pList->columnCount(), 2);
    EXPECT_EQ(pList->horizontalHeaderItem(0)->text(), "编号");
    EXPECT_EQ(pList->horizontalHeaderItem(1)->text(), "测试时间");
    EXPECT_EQ(pList->columnWidth(0), 40);
    // Extended selection lets the operator pick several history rows at once.
    EXPECT_EQ(pList->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(ConsoleViewTest, FormControlsAndTheirEntries) {
    const struct {
        int nId;
        QStringList entries;
    } combos[] = {
        {IDC_COMBO_ITEM, {"接地阻抗", "电源模式", "电压桩", "电流桩", "电阻率"}},
        {IDC_COMBO_FREQ_MODE, {"单频", "双频"}},
        {IDC_COMBO_CURRENT, {"1A", "2A", "3A", "4A", "5A"}},
        {IDC_COMBO_SPACING, {"等距", "不等距"}},
    };
    for (const auto& c : combos) {
        ASSERT_NE(Combo(c.nId), nullptr) << c.nId;
        EXPECT_EQ(Entries(Combo(c.nId)), c.entries) << c.nId;
        // Every combo is editable, so its text can also be typed rather than only chosen.
        EXPECT_TRUE(Combo(c.nId)->isEditable()) << c.nId;
    }
    const struct {
        int nId;
        const char* caption;
    } buttons[] = {{IDC_BTN_READ_PARAMS, "读取参数"}, {IDC_BTN_PRINT, "仪器打印"},
                   {IDC_BTN_SAVE, "仪器保存"},        {IDC_BTN_UPLOAD, "上传历史数据"},
                   {IDC_BTN_CLEAR, "清空历史数据"},   {IDC_BTN_SAVE_DEVICE, "保存"},
                   {IDC_BTN_SAVE_TESTER, "保存"},     {IDC_BTN_SAVE_LOCATION, "保存"}};
    for (const auto& b : buttons) {
        ASSERT_NE(Button(b.nId), nullptr) << b.nId;
        EXPECT_EQ(Button(b.nId)->text(), QString::fromUtf8(b.caption)) << b.nId;
    }
    EXPECT_EQ(qobject_cast<QGroupBox*>(m_pView->GetDlgItem(IDC_GROUP_RESULT))->title(), "测试结果");
    EXPECT_EQ(qobject_cast<QLabel*>(m_pView->GetDlgItem(IDC_HISTORY_COUNT))->text(),
              "可存100条     已用000条");

    // Positions follow the dialog units: the buttons of one column share their x, the
    // columns are 86 units apart, and the form is wider than tall.
    const QRect read = Button(IDC_BTN_READ_PARAMS)->geometry();
    // Button geometries are compared in pixels after the dialog-unit layout has placed them.
    const QRect start = Button(IDC_BTN_START)->geometry();
    const QRect print = Button(IDC_BTN_PRINT)->geometry();
    const QRect upload = Button(IDC_BTN_UPLOAD)->geometry();
    EXPECT_EQ(read.x(), start.x());
    EXPECT_EQ(read.size(), start.size());
    EXPECT_GT(start.y(), read.bottom());
    // The columns are equally far apart; one pixel of tolerance allows for rounding dialog units
    // into pixels.
    EXPECT_NEAR(print.x() - read.x(), upload.x() - print.x(), 1);
    EXPECT_GT(m_pView->sizeHint().width(), 2 * m_pView->sizeHint().height());
    // The history group lies to the right of the last button column, so the two never overlap.
    EXPECT_LE(upload.right(), m_pView->GetDlgItem(IDC_GROUP_HISTORY)->x());
}

// The form sits in a scroll area: at half its size hint both scroll bars get a range, while the
// controls keep their positions inside the form.
TEST_F(ConsoleViewTest, SmallerWindowScrollsTheForm) {
    const QRect clear = Button(IDC_BTN_CLEAR)->geometry();
    m_pView->resize(m_pView->sizeHint() / 2);
    // Lets the resize reach the layout of the scroll area before the scroll bar ranges are read.
    QApplication::processEvents();
    EXPECT_GT(m_pView->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(m_pView->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(Button(IDC_BTN_CLEAR)->geometry(), clear);
}

// The start-up item is ground impedance (index 0), so a connection switches on every input except
// the four spacing controls.
TEST_F(ConsoleViewTest, ConnectEnablesTheConsoleUnderTheTestItemRule) {
    Connect();
    for (int nId : kInputIds) {
        const bool bSpacing =
            std::find(std::begin(kSpacingIds), std::end(kSpacingIds), nId) != std::end(kSpacingIds);
        EXPECT_EQ(Enabled(nId), !bSpacing) << nId;
    }
    EXPECT_FALSE(Enabled(IDC_BTN_PRINT));
    EXPECT_FALSE(Enabled(IDC_BTN_SAVE));

    // A disconnect switches every input off again, spacing controls included.
    m_pView->OnDisconnected();
    for (int nId : kInputIds) {
        EXPECT_FALSE(Enabled(nId)) << nId;
    }
}

// The order switches resistivity on from the start-up item, off again through power mode, and on
// and off once more, so both directions of the rule are checked more than once.
TEST_F(ConsoleViewTest, TestItemRule) {
    // The recorder collects the boxes the view shows while it lives; the final empty check proves
    // that item changes never open one.
    BoxRecorder boxes;
    Connect();
    const struct {
        int item;
        const char* caption;
        bool bSpacing;
    } cases[] = {
        {4, "开始测量", true}, {1, "开启电源", false}, {2, "开始测量", false},
        {4, "开始测量", true}, {3, "开始测量", false}, {0, "开始测量", false},
    };
    for (const auto& c : cases) {
        ChooseEntry(Combo(IDC_COMBO_ITEM), c.item);
        // Stops the case at once if the click missed the entry, so the button caption and spacing
        // checks never run against the wrong item.
        ASSERT_EQ(Combo(IDC_COMBO_ITEM)->currentIndex(), c.item);
        EXPECT_EQ(Button(IDC_BTN_START)->text(), QString::fromUtf8(c.caption)) << c.item;
        for (int nId : kSpacingIds) {
            EXPECT_EQ(Enabled(nId), c.bSpacing) << "item " << c.item << " control " << nId;
        }
    }
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// Power mode turns the frequency mode from dual to single and refills the frequency combo with the
// single list, without a message box.
TEST_F(ConsoleViewTest, PowerModeForcesSingleFrequencySilently) {
    BoxRecorder boxes;
    Connect();
    ASSERT_EQ(Combo(IDC_COMBO_FREQ_MODE)->currentText(), "双频");
    ChooseEntry(Combo(IDC_COMBO_ITEM), 1);
    EXPECT_EQ(Combo(IDC_COMBO_FREQ_MODE)->currentText(), "单频");
    EXPECT_EQ(Entries(Combo(IDC_COMBO_FREQUENCY)), kSingleList);
    EXPECT_EQ(Button(IDC_BTN_START)->text(), "开启电源");
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// Once power mode is chosen, picking dual opens one box and the mode falls back to single with the
// single list.
TEST_F(ConsoleViewTest, DualFrequencyRefusedInPowerMode) {
    BoxRecorder boxes;
    Connect();
    ChooseEntry(Combo(IDC_COMBO_ITEM), 1);
    ChooseEntry(Combo(IDC_COMBO_FREQ_MODE), 1);
    EXPECT_EQ(boxes.Texts(), QStringList{"电源模式下只能单频测试"});
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "系统提示");
    EXPECT_EQ(Combo(IDC_COMBO_FREQ_MODE)->currentText(), "单频");
    EXPECT_EQ(Entries(Combo(IDC_COMBO_FREQUENCY)), kSingleList);
}

// On a mode switch the chosen frequency index is kept if the other list has that index, and reset
// to the first entry otherwise.
TEST_F(ConsoleViewTest, FrequencyChoiceAcrossModeSwitches) {
    BoxRecorder boxes;
    Connect();
    QComboBox* pMode = Combo(IDC_COMBO_FREQ_MODE);
    QComboBox* pFreq = Combo(IDC_COMBO_FREQUENCY);
    // Each step: mode to choose, then the frequency entry to choose (-1: none), then the
    // frequency the list must show afterwards.
    const struct {
        int mode;
        int choose;
        const char* expected;
    } steps[] = {
        {0, 6, "52.5Hz"},        // single, 52.5 Hz
        {1, -1, "45/55Hz"},      // to dual: 52.5 Hz has no dual entry
        {0, -1, "45Hz"},         // back to single: the choice was reset to the first entry
        {1, 3, "40/60Hz"},       // dual, 40/60 Hz
        {0, -1, "60Hz"},         // to single: index 3 kept
        {0, 2, "55Hz"},          // single, 55 Hz
        {1, -1, "47.5/52.5Hz"},  // to dual: index 2 kept
        {0, -1, "55Hz"},         // and back
    };
    // Steps run in order and each starts from the state the previous one left; index 6 has no dual
    // entry, so the switch to dual resets the choice to 0, and that 0 is then kept on the way back
    // to single.
    for (const auto& s : steps) {
        ChooseEntry(pMode, s.mode);
        if (s.choose >= 0) {
            ChooseEntry(pFreq, s.choose);
        }
        EXPECT_EQ(pFreq->currentText(), QString::fromUtf8(s.expected))
            << "mode " << s.mode << " choose " << s.choose;
        EXPECT_EQ(Entries(pFreq), s.mode == 0 ? kSingleList : kDualList);
    }
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// Spacing choices only take effect with resistivity, so that item is chosen first; the sequence 1,
// 0, 1 checks both layout changes.
TEST_F(ConsoleViewTest, SpacingLayouts) {
    Connect();
    ChooseEntry(Combo(IDC_COMBO_ITEM), 4);
    const int unequalIds[] = {IDC_STATIC_A, IDC_EDIT_DIST_A, IDC_STATIC_METRE_A, IDC_STATIC_B,
                              IDC_EDIT_DIST_B};
    for (int spacing : {1, 0, 1}) {
        ChooseEntry(Combo(IDC_COMBO_SPACING), spacing);
        EXPECT_EQ(Shown(IDC_EDIT_DISTANCE), spacing == 0);
        for (int nId : unequalIds) {
            EXPECT_EQ(Shown(nId), spacing == 1) << "spacing " << spacing << " control " << nId;
        }
    }
}

// Encoded bytes, in order: item, current, frequency mode, frequency, spacing, then a and b as two
// bytes each, high byte first.
TEST_F(ConsoleViewTest, EncodingFromTheControls) {
    Connect();
    // Resistivity, 3A (start-up), dual 47.5/52.5Hz, equal spacing 200 m.
    ChooseEntry(Combo(IDC_COMBO_ITEM), 4);
    ChooseEntry(Combo(IDC_COMBO_FREQUENCY), 2);
    Type(IDC_EDIT_DISTANCE, "200");
    // UpdateData(true) copies the controls into the members and must succeed before
    // BuildTestParameters reads them.
    ASSERT_TRUE(m_pView->UpdateData(true));
    auto bytes = m_pView->BuildTestParameters().Bytes();
    // Item index 4 gives code 5, frequency index 2 gives 3, and with equal spacing the single 200
    // is sent as both a and b, 200 = 0x00C8.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<uint8_t>{0x05, 0x05, 0x02, 0x03, 0x01, 0x00, 0xC8, 0x00, 0xC8}));
    EXPECT_EQ(m_pView->m_nDistA, 200);
    EXPECT_EQ(m_pView->m_nDistB, 200);

    // Unequal spacing, a = 300, b = 600, 5A.
    ChooseEntry(Combo(IDC_COMBO_SPACING), 1);
    // 5A is index 4 of the current list and is sent as 9, while 3A (index 2) was sent as 5.
    ChooseEntry(Combo(IDC_COMBO_CURRENT), 4);
    Type(IDC_EDIT_DIST_A, "300");
    Type(IDC_EDIT_DIST_B, "600");
    ASSERT_TRUE(m_pView->UpdateData(true));
    bytes = m_pView->BuildTestParameters().Bytes();
    // a = 300 = 0x012C and b = 600 = 0x0258; unequal spacing is sent as 2.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<uint8_t>{0x05, 0x09, 0x02, 0x03, 0x02, 0x01, 0x2C, 0x02, 0x58}));
}

// Only digits get into a distance edit: from "1a-2.3" the letter, the minus sign and the dot are
// dropped, leaving "123".
TEST_F(ConsoleViewTest, DistanceEditsAcceptDigitsOnly) {
    Connect();
    ChooseEntry(Combo(IDC_COMBO_ITEM), 4);
    Type(IDC_EDIT_DISTANCE, "1a-2.3");
    EXPECT_EQ(Edit(IDC_EDIT_DISTANCE)->text(), "123");
}

// The single distance must lie in 0..255 and a and b in 0..999; an empty edit is refused with the
// same message as an out-of-range number.
TEST_F(ConsoleViewTest, DistanceRangeChecks) {
    Connect();
    ChooseEntry(Combo(IDC_COMBO_ITEM), 4);
    const struct {
        int nId;
        const char* text;
        const char* message;
    } cases[] = {
        {IDC_EDIT_DISTANCE, "300", "请输入一个介于 0 和 255 之间的整数。"},
        {IDC_EDIT_DISTANCE, "256", "请输入一个介于 0 和 255 之间的整数。"},
        {IDC_EDIT_DISTANCE, "", "请输入一个介于 0 和 255 之间的整数。"},
        {IDC_EDIT_DIST_A, "1000", "请输入一个介于 0 和 999 之间的整数。"},
        {IDC_EDIT_DIST_B, "", "请输入一个介于 0 和 999 之间的整数。"},
        {IDC_EDIT_DIST_B, "5000", "请输入一个介于 0 和 999 之间的整数。"},
    };
    for (const auto& c : cases) {
        // The layout that shows the edit; all edits back to their stored 20.
        ChooseEntry(Combo(IDC_COMBO_SPACING), c.nId == IDC_EDIT_DISTANCE ? 0 : 1);
        // ShowScreen writes the stored distances back into the edits, so each case starts with all
        // three at 20 and only the edit under test is wrong.
        m_pView->ShowScreen(m_pView->m_strScreen);
        Type(c.nId, QString::fromUtf8(c.text));
        // Made after typing, so only the box opened by UpdateData is recorded.
        BoxRecorder boxes;
        // A refused value opens one box, moves the focus to that edit and leaves every member at
        // its stored 20.
        EXPECT_FALSE(m_pView->UpdateData(true)) << c.nId << " " << c.text;
        EXPECT_EQ(boxes.Texts(), QStringList{QString::fromUtf8(c.message)}) << c.nId;
        EXPECT_EQ(m_pView->focusWidget(), Edit(c.nId)) << c.nId;
        EXPECT_EQ(m_pView->m_nDistance, 20);
        EXPECT_EQ(m_pView->m_nDistB, 20);
    }

    // The edges of the ranges pass.
    Type(IDC_EDIT_DISTANCE, "255");
    Type(IDC_EDIT_DIST_A, "0");
    Type(IDC_EDIT_DIST_B, "999");
    BoxRecorder boxes;
    // 255, 0 and 999 lie on the edges of the ranges, so all three pass without a box.
    EXPECT_TRUE(m_pView->UpdateData(true));
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(m_pView->m_nDistance, 255);
    EXPECT_EQ(m_pView->m_nDistA, 0);
    EXPECT_EQ(m_pView->m_nDistB, 999);
}

// The typed 77 never reached the members through UpdateData, so ShowScreen puts the stored 20 back
// into the edit and shows the new screen text.
TEST_F(ConsoleViewTest, ShowScreenRestoresTheStoredDistances) {
    Connect();
    ChooseEntry(Combo(IDC_COMBO_ITEM), 4);
    Type(IDC_EDIT_DISTANCE, "77");
    m_pView->ShowScreen(QStringLiteral("line 1\r\nline 2"));
    EXPECT_EQ(Edit(IDC_EDIT_DISTANCE)->text(), "20");
    EXPECT_EQ(m_pView->m_strScreen, "line 1\r\nline 2");
    EXPECT_EQ(qobject_cast<QLabel*>(m_pView->GetDlgItem(IDC_SCREEN))->text(), "line 1\nline 2");
}

// One read-back case: the nine parameter bytes in the order BuildTestParameters writes them, and
// the control state the view must show afterwards.
struct ReadBackCase {
    const char* name;
    std::array<uint8_t, 9> p;
    const char* item;
    const char* current;
    const char* mode;
    const char* frequency;
    const char* spacing;
    bool bEqualShown;
    const char* distance;  // text of the single distance edit
    const char* a;
    const char* b;
    const char* caption;
};

// Reuses the view fixture's SetUp, so each case runs on a fresh view.
class ReadBackTest : public ConsoleViewTest, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(ReadBackTest, ShowsTheInstrumentsParameters) {
    const ReadBackCase& c = GetParam();
    BoxRecorder boxes;
    Connect();
    // Changes the screen first, so that the kTitle check below proves OnParametersRead writes the
    // title back.
    m_pView->ShowScreen(QStringLiteral("something else"));
    // Read-back sets the combos but must leave the stored frequency member unchanged.
    const int nFreqBefore = m_pView->m_nFreq;

    m_pView->OnParametersRead(c.p);

    EXPECT_EQ(Combo(IDC_COMBO_ITEM)->currentText(), QString::fromUtf8(c.item));
    EXPECT_EQ(Combo(IDC_COMBO_CURRENT)->currentText(), QString::fromUtf8(c.current));
    EXPECT_EQ(Combo(IDC_COMBO_FREQ_MODE)->currentText(), QString::fromUtf8(c.mode));
    EXPECT_EQ(Combo(IDC_COMBO_FREQUENCY)->currentText(), QString::fromUtf8(c.frequency));
    EXPECT_EQ(Combo(IDC_COMBO_SPACING)->currentText(), QString::fromUtf8(c.spacing));
    EXPECT_EQ(Shown(IDC_EDIT_DISTANCE), c.bEqualShown);
    EXPECT_EQ(Shown(IDC_EDIT_DIST_A), !c.bEqualShown);
    EXPECT_EQ(Shown(IDC_EDIT_DIST_B), !c.bEqualShown);
    EXPECT_EQ(Edit(IDC_EDIT_DISTANCE)->text(), QString::fromUtf8(c.distance));
    EXPECT_EQ(Edit(IDC_EDIT_DIST_A)->text(), QString::fromUtf8(c.a));
    EXPECT_EQ(Edit(IDC_EDIT_DIST_B)->text(), QString::fromUtf8(c.b));
    EXPECT_EQ(Button(IDC_BTN_START)->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(m_pView->m_strScreen, kTitle);
    EXPECT_EQ(m_pView->m_nFreq, nFreqBefore);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// In these cases current code 0 and 1 both give 1A, 3 gives 2A, 5 gives 3A and 9 gives 5A; with
// equal spacing only the low byte of a shows in the single edit (0x012C gives 44), and with
// unequal spacing a and b show whole (0x012C is 300, 0x0258 is 600).
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackTest,
    ::testing::Values(ReadBackCase{"UnequalShowsAAndB",
                                   {0x05, 0x05, 0x01, 0x07, 0x02, 0x01, 0x2C, 0x02, 0x58},
                                   "电阻率",
                                   "3A",
                                   "单频",
                                   "52.5Hz",
                                   "不等距",
                                   false,
                                   "20",
                                   "300",
                                   "600",
                                   "开始测量"},
                      ReadBackCase{"EqualTakesTheLowByte",
                                   {0x01, 0x09, 0x02, 0x04, 0x01, 0x01, 0x2C, 0x00, 0x00},
                                   "接地阻抗",
                                   "5A",
                                   "双频",
                                   "40/60Hz",
                                   "等距",
                                   true,
                                   "44",
                                   "20",
                                   "20",
                                   "开始测量"},
                      ReadBackCase{"CurrentCodeZeroIs1A",
                                   {0x03, 0x00, 0x01, 0x01, 0x01, 0x00, 0x14, 0x00, 0x00},
                                   "电压桩",
                                   "1A",
                                   "单频",
                                   "45Hz",
                                   "等距",
                                   true,
                                   "20",
                                   "20",
                                   "20",
                                   "开始测量"},
                      // Power mode with dual frequency: forced to single without a message.
                      ReadBackCase{"PowerModeIsSingle",
                                   {0x02, 0x03, 0x02, 0x08, 0x01, 0x00, 0x1E, 0x00, 0x00},
                                   "电源模式",
                                   "2A",
                                   "单频",
                                   "40Hz",
                                   "等距",
                                   true,
                                   "30",
                                   "20",
                                   "20",
                                   "开启电源"},
                      // Codes of 0 or beyond the lists leave the combos without a selection.
                      ReadBackCase{"CodesOutOfRange",
                                   {0x09, 0x0B, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x05},
                                   "",
                                   "",
                                   "",
                                   "",
                                   "",
                                   true,
                                   "20",
                                   "0",
                                   "5",
                                   "开始测量"}),
    [](const auto& info) { return std::string(info.param.name); });

// Read-back then UpdateData gives back the very same nine bytes: 0x64 = 100 for a and 0x03E7 = 999
// for b, both within the a/b range.
TEST_F(ConsoleViewTest, ReadBackSelectionsAreSentByTheNextStart) {
    Connect();
    const std::array<uint8_t, 9> p = {0x05, 0x07, 0x02, 0x02, 0x02, 0x00, 0x64, 0x03, 0xE7};
    m_pView->OnParametersRead(p);
    ASSERT_TRUE(m_pView->UpdateData(true));
    const auto bytes = m_pView->BuildTestParameters().Bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<uint8_t>{0x05, 0x07, 0x02, 0x02, 0x02, 0x00, 0x64, 0x03, 0xE7}));
}

// Each code gives one character: the tester's trailing spaces are dropped, and in the location 63
// and 255 both show "?".
TEST_F(ConsoleViewTest, MemoFieldsFromTheConnectReply) {
    // "Dev12345", "Tom     ", then codes 0, 62, 63 and 255 in the location.
    const std::array<uint8_t, 24> codes = {13, 40, 57, 1,  2, 3,  4,  5,   29, 50, 48, 62,
                                           62, 62, 62, 62, 0, 62, 63, 255, 10, 11, 36, 61};
    Connect(codes);
    EXPECT_EQ(Edit(IDC_EDIT_DEVICE)->text(), "Dev12345");
    EXPECT_EQ(Edit(IDC_EDIT_TESTER)->text(), "Tom");
    EXPECT_EQ(Edit(IDC_EDIT_LOCATION)->text(), "0 ??ABaz");

    // A reply of all-zero codes puts "00000000" back into all three memo edits, replacing the
    // earlier text.
    Connect();
    for (int nId : {IDC_EDIT_DEVICE, IDC_EDIT_TESTER, IDC_EDIT_LOCATION}) {
        EXPECT_EQ(Edit(nId)->text(), "00000000") << nId;
    }
}

// A click disables its save button until the instrument confirms that field; each confirmation
// opens an OK box and re-enables only its own button, and the boxes come in the order of the
// confirmations.
TEST_F(ConsoleViewTest, EachConfirmationReenablesOnlyItsOwnButton) {
    Connect();
    BoxRecorder boxes;
    QTest::mouseClick(Button(IDC_BTN_SAVE_DEVICE), Qt::LeftButton);
    QTest::mouseClick(Button(IDC_BTN_SAVE_LOCATION), Qt::LeftButton);
    EXPECT_FALSE(Enabled(IDC_BTN_SAVE_DEVICE));
    EXPECT_TRUE(Enabled(IDC_BTN_SAVE_TESTER));
    EXPECT_FALSE(Enabled(IDC_BTN_SAVE_LOCATION));

    m_pView->OnMemoSaved(MemoField::Location);
    EXPECT_FALSE(Enabled(IDC_BTN_SAVE_DEVICE));
    EXPECT_TRUE(Enabled(IDC_BTN_SAVE_LOCATION));
    m_pView->OnMemoSaved(MemoField::DeviceNumber);
    EXPECT_TRUE(Enabled(IDC_BTN_SAVE_DEVICE));
    m_pView->OnMemoSaved(MemoField::Tester);
    EXPECT_EQ(boxes.Texts(),
              (QStringList{"保存测试地点成功", "保存设备编号成功", "保存测试人员成功"}));
    for (const BoxRequest& box : boxes.Boxes()) {
        EXPECT_EQ(box.caption, "系统提示");
        EXPECT_EQ(box.buttons, BoxButtons::Ok);
    }
}

// The responder runs while the box is open, so it sees the button still disabled; the button is
// enabled only after the box returns.
TEST_F(ConsoleViewTest, ConfirmationButtonWaitsForTheBoxToClose) {
    Connect();
    QTest::mouseClick(Button(IDC_BTN_SAVE_TESTER), Qt::LeftButton);
    bool bEnabledWhileShown = true;
    const BoxResponder previous = SetBoxResponder([&](const BoxRequest&) {
        bEnabledWhileShown = Enabled(IDC_BTN_SAVE_TESTER);
        return BoxAnswer::Ok;
    });
    m_pView->OnMemoSaved(MemoField::Tester);
    // Puts back the earlier responder so that later tests do not run this closure.
    SetBoxResponder(previous);
    EXPECT_FALSE(bEnabledWhileShown);
    EXPECT_TRUE(Enabled(IDC_BTN_SAVE_TESTER));
}

// Saving cuts the device text to its first eight characters in the edit itself; a text of four
// characters is left as typed.
TEST_F(ConsoleViewTest, SavingCutsALongTextInTheEditAndKeepsAShortOne) {
    Connect();
    Type(IDC_EDIT_DEVICE, "ABCDEFGHIJ");
    QTest::mouseClick(Button(IDC_BTN_SAVE_DEVICE), Qt::LeftButton);
    EXPECT_EQ(Edit(IDC_EDIT_DEVICE)->text(), "ABCDEFGH");
    Type(IDC_EDIT_TESTER, "AB12");
    QTest::mouseClick(Button(IDC_BTN_SAVE_TESTER), Qt::LeftButton);
    EXPECT_EQ(Edit(IDC_EDIT_TESTER)->text(), "AB12");
}

// The memo edit with its beep counted.
class CountingEdit : public CFwNumEdt {
public:
    using CFwNumEdt::CFwNumEdt;
    // Counts refusals: each refused character or insertion calls MessageBeep once.
    int m_nBeeps = 0;

protected:
    // Counts instead of sounding, so the tests can check how many refusals there were.
    void MessageBeep() override { ++m_nBeeps; }
};

class FwNumEdtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }
    void SetUp() override {
        m_edit.show();
        m_edit.setFocus();
    }
    CountingEdit m_edit;
};

// Letters, digits and space pass; "-", "_", "." and non-ASCII characters are refused with one beep
// each, so "a-b_c.d" keeps "abcd" and beeps 3 times.
TEST_F(FwNumEdtTest, MemoCharactersPassOthersBeep) {
    const struct {
        QString typed;
        QString expected;
        int nBeeps;
    } cases[] = {
        {"Ab 9", "Ab 9", 0}, {"-", "", 1}, {"_", "", 1},           {".", "", 1},
        {"中", "", 1},       {"é", "", 1}, {"a-b_c.d", "abcd", 3},
    };
    for (const auto& c : cases) {
        m_edit.clear();
        m_edit.m_nBeeps = 0;
        TypeChars(&m_edit, c.typed);
        EXPECT_EQ(m_edit.text(), c.expected) << c.typed.toStdString();
        EXPECT_EQ(m_edit.m_nBeeps, c.nBeeps) << c.typed.toStdString();
    }
}

// A commit string holding any refused character is dropped: "测试" leaves the edit empty with one
// beep for both characters, while the plain "Ab1" that follows goes in.
TEST_F(FwNumEdtTest, InputMethodTextIsFilteredToo) {
    QInputMethodEvent chinese;
    chinese.setCommitString(QStringLiteral("测试"));
    QApplication::sendEvent(&m_edit, &chinese);
    EXPECT_EQ(m_edit.text(), "");
    EXPECT_EQ(m_edit.m_nBeeps, 1);
    QInputMethodEvent latin;
    latin.setCommitString(QStringLiteral("Ab1"));
    QApplication::sendEvent(&m_edit, &latin);
    EXPECT_EQ(m_edit.text(), "Ab1");
    EXPECT_EQ(m_edit.m_nBeeps, 1);
}

// A single key event carrying several characters is filtered one character at a time: "a-B" keeps
// "aB" with one beep, and "中." beeps twice.
TEST_F(FwNumEdtTest, KeyTypingSeveralCharactersFiltersEach) {
    const struct {
        QString typed;
        QString expected;
        int nBeeps;
    } cases[] = {
        {"a-B", "aB", 1},
        {"Ab 9", "Ab 9", 0},
        {"中.", "", 2},
    };
    for (const auto& c : cases) {
        m_edit.clear();
        m_edit.m_nBeeps = 0;
        QTest::sendKeyEvent(QTest::Press, &m_edit, Qt::Key_unknown, c.typed, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, &m_edit, Qt::Key_unknown, c.typed, Qt::NoModifier);
        EXPECT_EQ(m_edit.text(), c.expected) << c.typed.toStdString();
        EXPECT_EQ(m_edit.m_nBeeps, c.nBeeps) << c.typed.toStdString();
    }
}

// Home, End, arrows, Delete and Backspace carry no text, so they edit freely and never beep.
TEST_F(FwNumEdtTest, KeysWithoutACharacterAreNotFiltered) {
    m_edit.setText("abcd");
    m_edit.setCursorPosition(4);
    QTest::keyClick(&m_edit, Qt::Key_Home);
    QTest::keyClick(&m_edit, Qt::Key_Delete);
    EXPECT_EQ(m_edit.text(), "bcd");
    QTest::keyClick(&m_edit, Qt::Key_Right);
    QTest::keyClick(&m_edit, Qt::Key_Delete);
    EXPECT_EQ(m_edit.text(), "bd");
    QTest::keyClick(&m_edit, Qt::Key_End);
    QTest::keyClick(&m_edit, Qt::Key_Left);
    QTest::keyClick(&m_edit, Qt::Key_Backspace);
    EXPECT_EQ(m_edit.text(), "d");
    EXPECT_EQ(m_edit.m_nBeeps, 0);
}

// With a limit of 8, "I" and "J" are refused, giving 2 beeps; typing over the selected "ABC" puts
// in "x" (6 characters) and refuses "-" (beep 3); a limit of 0 lets any length through.
TEST_F(FwNumEdtTest, LengthLimitRefusesWithTheBeepButBackspaceWorks) {
    m_edit.SetMaxLen(8);
    QTest::keyClicks(&m_edit, "ABCDEFGHIJ");
    EXPECT_EQ(m_edit.text(), "ABCDEFGH");
    EXPECT_EQ(m_edit.m_nBeeps, 2);
    // A typed character replaces the selection, so typing over it works at the limit.
    m_edit.setSelection(0, 3);
    QTest::keyClicks(&m_edit, "x-");
    EXPECT_EQ(m_edit.text(), "xDEFGH");
    EXPECT_EQ(m_edit.m_nBeeps, 3);
    m_edit.setText("ABCDEFGH");
    m_edit.setCursorPosition(8);
    QTest::keyClick(&m_edit, Qt::Key_Backspace);
    EXPECT_EQ(m_edit.text(), "ABCDEFG");
    QTest::keyClicks(&m_edit, "z");
    EXPECT_EQ(m_edit.text(), "ABCDEFGz");
    EXPECT_EQ(m_edit.m_nBeeps, 3);

    m_edit.SetMaxLen(0);
    QTest::keyClicks(&m_edit, "12");
    EXPECT_EQ(m_edit.text(), "ABCDEFGz12");
    EXPECT_EQ(m_edit.m_nBeeps, 3);
}

// With a limit of 8 bytes: "测试测试" is 8 bytes, so a, b and c are all refused; "测试测" is 6, so "ab"
// fits and "c" beeps; "é1234" is 6 and takes "ab"; "1234567" is 7 and takes only "a".
TEST_F(FwNumEdtTest, LengthLimitCountsBytesOfTheCodePage) {
    // Pasted text outside ASCII counts two bytes a character towards the limit.
    const struct {
        QString pasted;
        QString expected;
        int nBeeps;
    } cases[] = {
        {"测试测试", "测试测试", 3}, {"测试测", "测试测ab", 1},  {"ABCDEF中", "ABCDEF中", 3},
        {"é1234", "é1234ab", 1},     {"1234567", "1234567a", 2},
    };
    m_edit.SetMaxLen(8);
    for (const auto& c : cases) {
        // setText stands in for pasting: it is not filtered, so the typed "abc" that follows is
        // what the limit is checked against.
        m_edit.setText(c.pasted);
        m_edit.m_nBeeps = 0;
        QTest::keyClicks(&m_edit, "abc");
        EXPECT_EQ(m_edit.text(), c.expected) << c.pasted.toStdString();
        EXPECT_EQ(m_edit.m_nBeeps, c.nBeeps) << c.pasted.toStdString();
    }
}

// A commit string is taken whole or refused whole: 6 + 3 = 9 bytes is over 8 and costs one beep,
// while 6 + 2 = 8 fits.
TEST_F(FwNumEdtTest, InputMethodTextBeyondTheLimitIsRefusedWhole) {
    m_edit.SetMaxLen(8);
    m_edit.setText("123456");
    QInputMethodEvent tooLong;
    tooLong.setCommitString(QStringLiteral("abc"));
    QApplication::sendEvent(&m_edit, &tooLong);
    EXPECT_EQ(m_edit.text(), "123456");
    EXPECT_EQ(m_edit.m_nBeeps, 1);
    QInputMethodEvent fits;
    fits.setCommitString(QStringLiteral("ab"));
    QApplication::sendEvent(&m_edit, &fits);
    EXPECT_EQ(m_edit.text(), "123456ab");
    EXPECT_EQ(m_edit.m_nBeeps, 1);
}

// The memo edits inside the view filter like the bare edit: the "-" of "Room-7 b" is dropped.
TEST_F(ConsoleViewTest, MemoEditsFilterTyping) {
    Connect();
    Type(IDC_EDIT_LOCATION, "Room-7 b");
    EXPECT_EQ(Edit(IDC_EDIT_LOCATION)->text(), "Room7 b");
}

}  // namespace

// The whole program against the instrument simulator on a pseudo-terminal: the main window
// with its console, a real serial line and the simulator answering at the far end.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleTestSupport.h"
#include "app/MainFrame.h"
#include "console/ConsoleIds.h"
#include "console/FwNumEdt.h"
#include "console/QuorixView.h"
#include "protocol/DeviceLink.h"
#include "sim/Simulator.h"
#include "tests/support/PtyPair.h"

using namespace std::chrono_literals;

namespace {

// Port number shared by the simulator's link name (com3 in the ports folder) and the main frame,
// so the frame opens the line the simulator sits on.
constexpr int kPort = 3;

// Runs the Qt event loop in slices of up to 10 ms plus a 5 ms wait until pred holds or the timeout
// passes; the last pred() call lets a condition met during the final slice still count.
template <class Pred>
bool ProcessEventsUntil(Pred pred, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return pred();
}

// Each test gets a fresh simulator, ports folder and main frame; m_pView is borrowed from the
// frame and is valid only while m_pFrame lives.
class ConsoleEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }

    void SetUp() override {
        sim::SimOptions options;
        options.instant = true;
        // Logged reads these lines even while the closing test sleeps without running the Qt loop,
        // so lines arrive outside that loop; the mutex keeps push_back and the search in Logged
        // apart.
        options.log = [this](const std::string& line) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        };
        m_pSim = std::make_unique<sim::CSimulator>(options);
        std::string error;
        ASSERT_TRUE(m_pSim->Start(&error)) << error;
        // The link name is the ports folder plus com and kPort, the same number the frame is built
        // with below.
        ASSERT_TRUE(m_pSim->CreateLink(m_dir.path + "/com" + std::to_string(kPort), &error))
            << error;
        // "QX000042", "Li Ming ", "Site 7  " in memo codes.
        m_pSim->WithInstrument([](sim::CInstrument& instrument) {
            // Twenty-four codes, eight per memo, in the order the connect test reads them back:
            // device, tester, location.
            instrument.m_memos = {26, 33, 0,  0,  0,  0,  4,  2,  21, 44, 62, 22,
                                  44, 49, 42, 62, 28, 44, 55, 40, 62, 7,  62, 62};
        });
        // Built only after the simulator has started and created com3, so the line the frame is
        // given already exists.
        m_pFrame = std::make_unique<CMainFrame>(kPort, 9600, m_appDir.path().toStdString());
        m_pFrame->show();
        m_pView = m_pFrame->findChild<CQuorixView*>();
        ASSERT_NE(m_pView, nullptr);
    }

    void TearDown() override {
        // The frame goes first, while the simulator is still running at the far end of the line.
        m_pFrame.reset();
        m_pSim->Stop();
    }

    // The simulator logs each command it accepted (checksum and end byte checked) as
    // "rx" and the start byte, code, length and payload.
    bool Logged(const std::string& line) {
        std::lock_guard lock(m_logMutex);
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }
    QString Memo(int nId) const {
        return qobject_cast<QLineEdit*>(m_pView->GetDlgItem(nId))->text();
    }
    bool Enabled(int nId) const { return m_pView->GetDlgItem(nId)->isEnabled(); }
    QComboBox* Combo(int nId) const { return qobject_cast<QComboBox*>(m_pView->GetDlgItem(nId)); }
    void Click(int nId) {
        QTest::mouseClick(qobject_cast<QPushButton*>(m_pView->GetDlgItem(nId)), Qt::LeftButton);
    }
    // Connects and waits for the acknowledgement to have run its steps.
    void ConnectAndWait() {
        // Boxes from an earlier connect in the same test are counted first, so only a new 连接成功
        // box, together with an enabled start button, ends the wait.
        const qsizetype nBoxes = m_boxes.Texts().count(QStringLiteral("连接成功"));
        m_pFrame->OnConnect();
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return m_boxes.Texts().count(QStringLiteral("连接成功")) > nBoxes &&
                       Enabled(IDC_BTN_START);
            },
            5s));
    }

    PortsDir m_dir;
    QTemporaryDir m_appDir;
    BoxRecorder m_boxes;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
    std::unique_ptr<sim::CSimulator> m_pSim;
    std::unique_ptr<CMainFrame> m_pFrame;
    CQuorixView* m_pView = nullptr;
};

TEST_F(ConsoleEndToEndTest, ConnectEnablesTheConsoleWithTheInstrumentsMemos) {
    EXPECT_FALSE(Enabled(IDC_BTN_START));
    EXPECT_EQ(Memo(IDC_EDIT_DEVICE), "00000000");

    ConnectAndWait();
    // The connect command reached the instrument as a data-less A1 frame.
    EXPECT_TRUE(Logged("rx 24 A1 09 01 02 03 04 05 06 07 08 09"));
    EXPECT_EQ(Memo(IDC_EDIT_DEVICE), "QX000042");
    EXPECT_EQ(Memo(IDC_EDIT_TESTER), "Li Ming");
    EXPECT_EQ(Memo(IDC_EDIT_LOCATION), "Site 7");
    EXPECT_TRUE(g_pDeviceLink->IsConnected());
    EXPECT_EQ(m_pFrame->GetToolBarButtonText(0), "断开连接");
    EXPECT_EQ(m_pFrame->GetPaneText(m_pFrame->m_nPaneDevice), "设备连接成功");
    for (int nId : {IDC_COMBO_ITEM, IDC_EDIT_DEVICE, IDC_BTN_SAVE_LOCATION, IDC_BTN_READ_PARAMS,
                    IDC_BTN_UPLOAD}) {
        EXPECT_TRUE(Enabled(nId)) << nId;
    }
    // The test item rule holds again: no spacing inputs for the grid impedance test.
    EXPECT_FALSE(Enabled(IDC_COMBO_SPACING));
}

TEST_F(ConsoleEndToEndTest, SavedMemoComesBackOnTheNextConnect) {
    ConnectAndWait();
    auto* pEdit = qobject_cast<CFwNumEdt*>(m_pView->GetDlgItem(IDC_EDIT_TESTER));
    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClick(pEdit, Qt::Key_Backspace);
    QTest::keyClicks(pEdit, "Wang Wu");
    Click(IDC_BTN_SAVE_TESTER);
    // The save button is enabled again once the save has been answered, and only then is the
    // success box expected.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Enabled(IDC_BTN_SAVE_TESTER); }, 5s));
    EXPECT_TRUE(m_boxes.Texts().contains("保存测试人员成功"));

    // The operator disconnects: the console stays usable until the instrument answers.
    m_pFrame->OnConnect();
    // This check runs straight after the call, before any reply has been processed.
    EXPECT_TRUE(Enabled(IDC_BTN_START));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Enabled(IDC_BTN_START); }, 5s));
    EXPECT_FALSE(Enabled(IDC_EDIT_TESTER));
    EXPECT_TRUE(Logged("rx 24 A2 09 01 02 03 04 05 06 07 08 09"));

    // This changes only the edit; the reconnect must replace it with the memo the instrument
    // stored.
    pEdit->setText("Other");
    ConnectAndWait();
    EXPECT_EQ(Memo(IDC_EDIT_TESTER), "Wang Wu");
    EXPECT_EQ(Memo(IDC_EDIT_DEVICE), "QX000042");
}

TEST_F(ConsoleEndToEndTest, ReadBackShowsTheInstrumentsChangedParameters) {
    ConnectAndWait();
    // The instrument's parameters changed since: resistivity, 4A, single 47.5Hz, unequal
    // spacing with a = 150 m and b = 320 m.
    m_pSim->WithInstrument(
        [](sim::CInstrument& instrument) { instrument.m_params = {5, 7, 1, 6, 2, 150, 320}; });
    // The parameters changed in the simulator after connecting, so only the read reply can bring
    // them into the combos.
    Click(IDC_BTN_READ_PARAMS);
    // The test item combo showing 电阻率 marks the reply as applied; the other controls are checked
    // after it.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return Combo(IDC_COMBO_ITEM)->currentText() == QStringLiteral("电阻率"); }, 5s));
    EXPECT_TRUE(Logged("rx 24 B1 09 01 02 03 04 05 06 07 08 09"));
    EXPECT_EQ(Combo(IDC_COMBO_CURRENT)->currentText(), "4A");
    EXPECT_EQ(Combo(IDC_COMBO_FREQ_MODE)->currentText(), "单频");
    EXPECT_EQ(Combo(IDC_COMBO_FREQUENCY)->currentText(), "47.5Hz");
    EXPECT_EQ(Combo(IDC_COMBO_SPACING)->currentText(), "不等距");
    EXPECT_EQ(qobject_cast<QLineEdit*>(m_pView->GetDlgItem(IDC_EDIT_DIST_A))->text(), "150");
    EXPECT_EQ(qobject_cast<QLineEdit*>(m_pView->GetDlgItem(IDC_EDIT_DIST_B))->text(), "320");
    // Unequal spacing shows the a/b distance fields and hides the single distance field.
    EXPECT_TRUE(m_pView->GetDlgItem(IDC_EDIT_DIST_A)->isVisible());
    EXPECT_FALSE(m_pView->GetDlgItem(IDC_EDIT_DISTANCE)->isVisible());
    EXPECT_TRUE(Enabled(IDC_COMBO_SPACING));
}

TEST_F(ConsoleEndToEndTest, ClosingSendsTheDisconnectThatTheInstrumentReceives) {
    ConnectAndWait();
    m_pFrame->close();
    ASSERT_NE(g_pDeviceLink, nullptr);
    // The port is closed by the time close() returns, yet the A2 frame is still expected in the
    // log, so it was written before the port closed.
    EXPECT_FALSE(g_pDeviceLink->IsPortOpen());
    // The simulator logs without the Qt loop, so a plain sleep loop is enough, and no events run
    // after the frame has closed.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!Logged("rx 24 A2 09 01 02 03 04 05 06 07 08 09") &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(Logged("rx 24 A2 09 01 02 03 04 05 06 07 08 09"));
}

}  // namespace

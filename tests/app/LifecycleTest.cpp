// The connection lifecycle of the main window over a pseudo-terminal: connect, the
// acknowledgement, the operator's disconnect, closing, and the device going away.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

#include "app/MainFrame.h"
#include "app/dialogs/ComDlg.h"
#include "console/FwNumEdt.h"
#include "console/QuorixView.h"
#include "platform/DialogTemplate.h"
#include "protocol/DeviceLink.h"
#include "tests/app/AppTestSupport.h"

namespace {
const QString kNoPort = QStringLiteral("没有连接串口");
const QString kNoDevice = QStringLiteral("没有连接设备");
const QString kDeviceConnected = QStringLiteral("设备连接成功");
const QString kConnectCaption = QStringLiteral("连接设备");
const QString kDisconnectCaption = QStringLiteral("断开连接");

// What the window showed at one moment.
struct FrameState {
    QString devicePane;
    bool connected;
    QString button;
    bool operator==(const FrameState&) const = default;
};

FrameState StateOf(const CMainFrame& frame) {
    return {frame.GetPaneText(frame.m_nPaneDevice), g_pDeviceLink->IsConnected(),
            frame.GetToolBarButtonText(0)};
}

// Stands in for the console view: records what the frame forwards.
class RecordingView : public CResponseHandler {
public:
    explicit RecordingView(const CMainFrame& frame) : m_frame(frame) {}

    std::vector<std::string> calls;
    std::vector<Bytes> payloads;
    std::vector<FrameState> statesAtAck;

    void OnConnectAck(std::span<const uint8_t> payload) override {
        calls.push_back("OnConnectAck");
        payloads.emplace_back(payload.begin(), payload.end());
        statesAtAck.push_back(StateOf(m_frame));
    }
    void OnParametersRead(std::span<const uint8_t> payload) override {
        calls.push_back("OnParametersRead");
        payloads.emplace_back(payload.begin(), payload.end());
    }
    void OnHistoryIndexEntry(std::span<const uint8_t>) override { calls.push_back("index"); }
    void OnDisconnected() override { calls.push_back("OnDisconnected"); }
    void OnHistoryCleared() override { calls.push_back("cleared"); }
    void OnMemoSaved(MemoField) override { calls.push_back("memo"); }
    void OnPrintDone() override { calls.push_back("print"); }
    void OnHistoryUpload() override { calls.push_back("upload"); }
    void OnSaveDone() override { calls.push_back("save"); }
    void OnHistoryRecord(std::span<const uint8_t>) override { calls.push_back("record"); }
    void OnTitleScreen() override { calls.push_back("title"); }
    void OnPowerOff() override { calls.push_back("poweroff"); }
    void OnPowerRamp(uint8_t) override { calls.push_back("ramp"); }
    void OnTestPreparing(uint8_t) override { calls.push_back("preparing"); }
    void OnTestProgress(std::span<const uint8_t>, int) override { calls.push_back("progress"); }
    void OnTestResult(std::span<const uint8_t>) override { calls.push_back("result"); }
    void OnPowerError(uint8_t) override { calls.push_back("powererror"); }
    void OnPowerOutput() override { calls.push_back("output"); }

private:
    const CMainFrame& m_frame;
};

// 0x1a: 24 memo codes (three fields of eight), an unexamined byte, the end mark.
Bytes ConnectAckFrame() {
    Bytes frame = {0x24, 0x1a, 0x18};
    for (uint8_t i = 0; i < 24; ++i) {
        frame.push_back(static_cast<uint8_t>(i + 1));
    }
    frame.push_back(0x00);
    frame.push_back(0x2a);
    return frame;
}
const Bytes kDisconnectAck = {0x24, 0x2a, 0x01, 0x00, 0x00, 0x2a};

class LifecycleTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        m_port = std::make_unique<PtyPair>(PortsDir(), 1);
        m_port->SetIdle(ProcessEvents);
        m_frame = std::make_unique<CMainFrame>(1, 9600, AppDir());
        ASSERT_TRUE(g_pDeviceLink->IsPortOpen());
        m_view = std::make_unique<RecordingView>(*m_frame);
        m_frame->SetView(m_view.get());
    }
    void TearDown() override {
        m_frame.reset();
        m_port.reset();
        AppFixture::TearDown();
    }

    // Connect and acknowledge; returns once the acknowledgement has been handled.
    void ConnectAndAcknowledge() {
        m_frame->OnConnect();
        ASSERT_EQ(m_port->Read(14), kConnectFrame);
        m_port->Write(ConnectAckFrame());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->statesAtAck.empty(); }, 5000));
    }

    std::unique_ptr<PtyPair> m_port;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<RecordingView> m_view;
};

TEST_F(LifecycleTest, InitialState) {
    EXPECT_EQ(StateOf(*m_frame), (FrameState{kNoDevice, false, kConnectCaption}));
}

TEST_F(LifecycleTest, ConnectAcknowledgedInOrder) {
    BoxRecorder boxes;
    std::vector<FrameState> statesAtBox;
    boxes.OnBox([&](const BoxRequest&) { statesAtBox.push_back(StateOf(*m_frame)); });

    m_frame->GetToolBar()->actions()[0]->trigger();
    EXPECT_EQ(m_port->Read(14), kConnectFrame);
    // Nothing changes until the instrument answers.
    EXPECT_EQ(StateOf(*m_frame), (FrameState{kNoDevice, false, kConnectCaption}));

    m_port->Write(ConnectAckFrame());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->calls.empty(); }, 5000));

    // The box comes first: while it is up, nothing else has changed yet.
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("连接成功")});
    ASSERT_EQ(statesAtBox.size(), 1u);
    EXPECT_EQ(statesAtBox[0], (FrameState{kNoDevice, false, kConnectCaption}));
    // Then pane, flag and caption, and only then the console gets the memo payload.
    const FrameState connected{kDeviceConnected, true, kDisconnectCaption};
    ASSERT_EQ(m_view->statesAtAck.size(), 1u);
    EXPECT_EQ(m_view->statesAtAck[0], connected);
    EXPECT_EQ(m_view->payloads[0], (Bytes{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                          13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
    EXPECT_EQ(StateOf(*m_frame), connected);

    // A second acknowledgement runs every step again.
    m_port->Write(ConnectAckFrame());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->statesAtAck.size() == 2; }, 5000));
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST_F(LifecycleTest, ConnectWithPortClosedOnlyTellsTheOperator) {
    BoxRecorder boxes;
    boxes.Answer(BoxAnswer::Yes);
    m_frame->OnSettings();  // closes the port
    ASSERT_FALSE(g_pDeviceLink->IsPortOpen());

    m_frame->menuBar()->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_EQ(boxes.Texts().back(), QStringLiteral("请先进行端口配置"));
    EXPECT_TRUE(m_port->Read(1, std::chrono::milliseconds(300)).empty());
    EXPECT_EQ(StateOf(*m_frame), (FrameState{kNoDevice, false, kConnectCaption}));
}

TEST_F(LifecycleTest, OperatorDisconnects) {
    BoxRecorder boxes;
    ConnectAndAcknowledge();

    m_frame->OnConnect();
    EXPECT_EQ(m_port->Read(14), kDisconnectFrame);
    // Button and pane change at once; the console hears of it only from 0x2a.
    EXPECT_EQ(StateOf(*m_frame), (FrameState{kNoDevice, false, kConnectCaption}));
    EXPECT_EQ(m_view->calls, std::vector<std::string>{"OnConnectAck"});

    m_port->Write(kDisconnectAck);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->calls.size() == 2; }, 5000));
    EXPECT_EQ(m_view->calls[1], "OnDisconnected");

    // The next connect command connects again.
    m_frame->OnConnect();
    EXPECT_EQ(m_port->Read(14), kConnectFrame);
}

// Connect or disconnect follows the connection, not the toolbar caption: a caption in another
// language, or one that names the other command, changes nothing of what the command does.
TEST_F(LifecycleTest, ConnectCommandFollowsTheConnectionNotTheCaption) {
    BoxRecorder boxes;
    m_frame->SetToolBarButtonText(0, QStringLiteral("Disconnect"));
    m_frame->GetToolBar()->actions()[0]->trigger();
    EXPECT_EQ(m_port->Read(14), kConnectFrame);
    m_port->Write(ConnectAckFrame());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->statesAtAck.empty(); }, 5000));
    EXPECT_EQ(StateOf(*m_frame), (FrameState{kDeviceConnected, true, kDisconnectCaption}));

    for (const QString& caption : {QStringLiteral("Connect"), kConnectCaption}) {
        SCOPED_TRACE(caption.toStdString());
        m_frame->SetToolBarButtonText(0, caption);
        m_frame->GetToolBar()->actions()[0]->trigger();
        EXPECT_EQ(m_port->Read(14), kDisconnectFrame);
        EXPECT_EQ(StateOf(*m_frame), (FrameState{kNoDevice, false, kConnectCaption}));
        // Connected again for the next caption.
        m_frame->SetToolBarButtonText(0, kDisconnectCaption);
        m_frame->OnConnect();
        EXPECT_EQ(m_port->Read(14), kConnectFrame);
        const size_t acks = m_view->statesAtAck.size();
        m_port->Write(ConnectAckFrame());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->statesAtAck.size() > acks; }, 5000));
    }
}

TEST_F(LifecycleTest, PortClosedWhileConnectedEndsTheConnection) {
    BoxRecorder boxes;
    ConnectAndAcknowledge();
    boxes.Answer(BoxAnswer::Yes);
    m_frame->OnSettings();
    // Without the port nothing is connected: the window says so, and the console is off.
    EXPECT_EQ(m_frame->GetPaneText(m_frame->m_nPanePort), kNoPort);
    EXPECT_EQ(StateOf(*m_frame), (FrameState{kNoDevice, false, kConnectCaption}));
    EXPECT_EQ(m_view->calls.back(), "OnDisconnected");
    // Closing was the operator's own choice: no report of a lost device.
    EXPECT_EQ(boxes.Texts().back(), QStringLiteral("串口已连接，是否需要关闭？"));

    OnNextModal<CComDlg>(
        [](CComDlg* dlg) { QTest::mouseClick(GetDlgItem(dlg, IDOK), Qt::LeftButton); });
    m_frame->OnSettings();
    ASSERT_TRUE(g_pDeviceLink->IsPortOpen());
    // The first connect command connects.
    m_frame->OnConnect();
    EXPECT_EQ(m_port->Read(14), kConnectFrame);
}

// Everything the operator sees of the connection and of a run.
struct WindowState {
    QString portPane;
    QString devicePane;
    QString button;
    bool connected;
    QString startCaption;
    bool startEnabled;
    bool readParamsEnabled;
    bool printEnabled;
    bool saveEnabled;
    QString screen;
    bool operator==(const WindowState&) const = default;
};

void PrintTo(const WindowState& w, std::ostream* os) {
    *os << w.portPane.toStdString() << " | " << w.devicePane.toStdString() << " | "
        << w.button.toStdString() << " | " << w.connected << " | " << w.startCaption.toStdString()
        << " | " << w.startEnabled << w.readParamsEnabled << w.printEnabled << w.saveEnabled
        << " | " << w.screen.toStdString();
}

WindowState WindowStateOf(const CMainFrame& frame, const CQuorixView& console) {
    return {frame.GetPaneText(frame.m_nPanePort), frame.GetPaneText(frame.m_nPaneDevice),
            frame.GetToolBarButtonText(0),        g_pDeviceLink->IsConnected(),
            console.m_btnStart->text(),           console.m_btnStart->isEnabled(),
            console.m_btnReadParams->isEnabled(), console.m_btnPrint->isEnabled(),
            console.m_btnSave->isEnabled(),       console.m_strScreen};
}

// A progress frame of a run: current, frequency and impedance as zeros.
const Bytes kProgress = {0x24, 0xcb, 0x0c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x2a};

TEST_F(AppFixture, ClosingThePortMidRunLooksExactlyAsTheDeviceGoingAway) {
    // The same run, cut off once by the operator's close and once by the line going away.
    auto runCutOff = [&](bool bBySettings) {
        BoxRecorder boxes;
        PtyPair port(PortsDir(), 1);
        port.SetIdle(ProcessEvents);
        CMainFrame frame(1, 9600, AppDir());
        CQuorixView* console = frame.GetConsoleView();
        frame.OnConnect();
        EXPECT_EQ(port.Read(14), kConnectFrame);
        port.Write(ConnectAckFrame());
        EXPECT_TRUE(QTest::qWaitFor([&] { return console->m_btnStart->isEnabled(); }, 5000));
        QTest::mouseClick(console->m_btnStart, Qt::LeftButton);
        EXPECT_EQ(port.Read(14).size(), 14u);
        port.Write(kProgress);
        port.Write(kProgress);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return console->m_strScreen.contains(QStringLiteral("10%")); }, 5000));
        if (bBySettings) {
            boxes.Answer(BoxAnswer::Yes);
            frame.OnSettings();
        } else {
            port.HangUp();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return frame.GetPaneText(frame.m_nPanePort) == kNoPort; }, 5000));
        }
        return WindowStateOf(frame, *console);
    };
    const WindowState byClose = runCutOff(true);
    const WindowState byLoss = runCutOff(false);
    EXPECT_EQ(byClose, byLoss);
    // The run has ended: ready for a new one, nothing of it left to save or print.
    const WindowState expected{kNoPort,
                               kNoDevice,
                               kConnectCaption,
                               false,
                               QStringLiteral("开始测量"),
                               false,
                               false,
                               false,
                               false,
                               QString::fromUtf8("\r\n\r\n\r\n      与仪器的连接已断开\r\n"
                                                 "       本次测试未完成")};
    EXPECT_EQ(byLoss, expected);
}

TEST_F(AppFixture, TornFrameIsForgottenWhenTheLineGoesOrAPortOpens) {
    // Bytes handed in as the driver delivers them, with no quiet-line report in between: only
    // the reset on the port's change lets the next answer be read whole.
    const struct {
        const char* name;
        std::function<void(CMainFrame&)> change;
    } cases[] = {
        {"device gone", [](CMainFrame& f) { f.OnPortMessage(WM_PORT_GONE, 0, 1); }},
        {"port opened", [](CMainFrame& f) { f.ReportPortOpened(2, 9600); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxRecorder boxes;
        CMainFrame frame(1, 9600, AppDir());  // COM1 is not served: no port is open
        RecordingView view(frame);
        frame.SetView(&view);
        const Bytes torn = {0x24, 0x4c, 0x3d, 0x05, 0x18, 0x0c, 0x1f, 0x0a, 0x2d, 0x01};
        for (uint8_t b : torn) {
            frame.OnPortMessage(WM_PORT_RXCHAR, b, 1);
        }
        c.change(frame);
        for (uint8_t b : ConnectAckFrame()) {
            frame.OnPortMessage(WM_PORT_RXCHAR, b, 1);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.statesAtAck.empty(); }, 2000));
        EXPECT_EQ(boxes.Texts().back(), QStringLiteral("连接成功"));
    }
}

TEST_F(LifecycleTest, FirstConnectAfterAnUnplugMidRecordConnects) {
    BoxRecorder boxes;
    ConnectAndAcknowledge();
    // Half of a history record, then the adapter is pulled.
    Bytes torn = {0x24, 0x4c, 0x3d};
    for (uint8_t i = 0; i < 30; ++i) {
        torn.push_back(static_cast<uint8_t>(0x40 + i));
    }
    m_port->Write(torn);
    // Received (well before the line would count as quiet), then the line goes.
    QTest::qWait(20);
    m_port->HangUp();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_frame->GetPaneText(m_frame->m_nPanePort) == kNoPort; }, 5000));

    PtyPair again(PortsDir(), 2);
    again.SetIdle(ProcessEvents);
    OnNextModal<CComDlg>([](CComDlg* dlg) {
        dlg->m_comboPort->setCurrentIndex(1);
        QTest::mouseClick(GetDlgItem(dlg, IDOK), Qt::LeftButton);
    });
    m_frame->OnSettings();
    ASSERT_TRUE(g_pDeviceLink->IsPortOpen());
    m_frame->OnConnect();
    ASSERT_EQ(again.Read(14), kConnectFrame);
    const size_t boxesBefore = boxes.Boxes().size();
    again.Write(ConnectAckFrame());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->statesAtAck.size() == 2; }, 5000));
    EXPECT_EQ(boxes.Texts().at(boxesBefore), QStringLiteral("连接成功"));
    EXPECT_EQ(StateOf(*m_frame), (FrameState{kDeviceConnected, true, kDisconnectCaption}));
}

TEST_F(LifecycleTest, ConsoleFollowsTheConnection) {
    CQuorixView* console = m_frame->GetConsoleView();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(m_frame->centralWidget(), console);
    m_frame->SetView(console);
    BoxRecorder boxes;
    const QString memoBefore = console->m_editDevice->text();
    EXPECT_FALSE(console->m_btnReadParams->isEnabled());

    m_frame->OnConnect();
    ASSERT_EQ(m_port->Read(14), kConnectFrame);
    m_port->Write(ConnectAckFrame());
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->m_btnReadParams->isEnabled(); }, 5000));
    EXPECT_NE(console->m_editDevice->text(), memoBefore);

    m_port->Write(kDisconnectAck);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !console->m_btnReadParams->isEnabled(); }, 5000));
}

TEST_F(LifecycleTest, ResponsesReachTheView) {
    // 0x1b with its nine parameter bytes.
    m_port->Write({0x24, 0x1b, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x00, 0x2a});
    m_port->Write(kDisconnectAck);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->calls.size() == 2; }, 5000));
    EXPECT_EQ(m_view->calls, (std::vector<std::string>{"OnParametersRead", "OnDisconnected"}));
    EXPECT_EQ(m_view->payloads[0], (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Every way of closing hands the disconnect frame to the line, connected or not, and
// closes the port.
enum class CloseBy { Window, ToolBar, Menu };

void PrintTo(CloseBy way, std::ostream* os) {
    *os << (way == CloseBy::Window ? "window" : way == CloseBy::ToolBar ? "toolbar" : "menu");
}

class CloseTest : public LifecycleTest, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(CloseTest, SendsDisconnectAndClosesPort) {
    m_frame->show();
    switch (GetParam()) {
        case CloseBy::Window:
            EXPECT_TRUE(m_frame->close());
            break;
        case CloseBy::ToolBar:
            m_frame->GetToolBar()->actions()[7]->trigger();
            break;
        case CloseBy::Menu:
            m_frame->menuBar()->actions()[0]->menu()->actions()[6]->trigger();
            break;
    }
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_FALSE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(m_port->Read(14), kDisconnectFrame);
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseTest,
                         ::testing::Values(CloseBy::Window, CloseBy::ToolBar, CloseBy::Menu),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_F(LifecycleTest, DeviceGoingAway) {
    BoxRecorder boxes;
    ConnectAndAcknowledge();
    const size_t boxesBefore = boxes.Boxes().size();

    m_port->HangUp();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_frame->GetPaneText(m_frame->m_nPanePort) == kNoPort; }, 5000));
    QTest::qWait(200);
    // Told once; the connection is gone with the line.
    ASSERT_EQ(boxes.Boxes().size(), boxesBefore + 1);
    EXPECT_EQ(boxes.Boxes().back().caption, QStringLiteral("系统提示"));
    EXPECT_FALSE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(StateOf(*m_frame), (FrameState{kNoDevice, false, kConnectCaption}));
    EXPECT_EQ(m_view->calls.back(), "OnDisconnected");

    // The settings command opens a port again.
    PtyPair again(PortsDir(), 2);
    again.SetIdle(ProcessEvents);
    OnNextModal<CComDlg>([](CComDlg* dlg) {
        dlg->m_comboPort->setCurrentIndex(1);
        QTest::mouseClick(GetDlgItem(dlg, IDOK), Qt::LeftButton);
    });
    m_frame->OnSettings();
    EXPECT_TRUE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(m_frame->GetPaneText(m_frame->m_nPanePort),
              QStringLiteral("COM2已打开，波特率为9600bps"));
    m_frame->OnConnect();
    EXPECT_EQ(again.Read(14), kConnectFrame);
}
}  // namespace

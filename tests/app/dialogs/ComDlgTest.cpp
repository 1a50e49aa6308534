// The communication settings dialog and the settings command.

#include <sys/file.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

#include "app/MainFrame.h"
#include "app/dialogs/ComDlg.h"
#include "app/dialogs/SerialDevices.h"
#include "platform/DialogTemplate.h"
#include "protocol/DeviceLink.h"
#include "tests/app/AppTestSupport.h"

namespace {
// Text of the port pane while no port is open; the failure test and the close test both expect it.
const QString kNoPort = QStringLiteral("没有连接串口");

// Finds a dialog control by its resource id through GetDlgItem and casts it to a push button. It
// is used only with IDOK and IDCANCEL.
QPushButton* Button(CComDlg* dlg, int nId) {
    return static_cast<QPushButton*>(GetDlgItem(dlg, nId));
}

// Each test registers a callback with OnNextModal and then calls OnSettings. The callback acts
// inside the shown dialog, and each one ends by closing the dialog through OK, Cancel or Enter so
// that OnSettings can return.
class ComDlgTest : public AppFixture {
protected:
    // A frame whose configured port (COM9) is not served, so that the settings command
    // shows the dialog.
    void SetUp() override {
        AppFixture::SetUp();
        // The frame is configured for COM9 at 9600. No pseudo-terminal serves com9, so nothing
        // opens at start, which the next assertion checks.
        m_frame = std::make_unique<CMainFrame>(9, 9600, AppDir());
        ASSERT_FALSE(g_pDeviceLink->IsPortOpen());
    }
    void TearDown() override {
        // The frame is destroyed before AppFixture::TearDown, so it goes down while the state the
        // fixture set up still exists.
        m_frame.reset();
        AppFixture::TearDown();
    }

    // Held by pointer so that a test can replace the frame partway through, as the typed-text test
    // does for each case.
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(ComDlgTest, InitialStateAndLists) {
    QStringList ports;
    QStringList bauds;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("通讯设置"));
        // Nothing opened yet: COM1 at 9600 selected; only the lists' entries can be chosen.
        EXPECT_EQ(dlg->m_comboPort->currentText(), QStringLiteral("COM1"));
        EXPECT_EQ(dlg->m_comboBaud->currentText(), QStringLiteral("9600"));
        EXPECT_EQ(dlg->m_comboPort->currentIndex(), 0);
        // Index 5 is "9600" in the baud list: 300, 600, 1200, 2400, 4800, 9600.
        EXPECT_EQ(dlg->m_comboBaud->currentIndex(), 5);
        EXPECT_FALSE(dlg->m_comboPort->isEditable());
        EXPECT_FALSE(dlg->m_comboBaud->isEditable());
        // The entries are copied inside the callback because the dialog is gone once OnSettings
        // returns.
        for (int i = 0; i < dlg->m_comboPort->count(); ++i) {
            ports << dlg->m_comboPort->itemText(i);
        }
        for (int i = 0; i < dlg->m_comboBaud->count(); ++i) {
            bauds << dlg->m_comboBaud->itemText(i);
        }
        QStringList statics;
        for (QLabel* label : dlg->findChildren<QLabel*>()) {
            statics << label->text();
        }
        // The port label has U+3000, the ideographic space, between its two characters.
        EXPECT_EQ(statics, QStringList({QStringLiteral("串\u3000口"), QStringLiteral("波特率")}));
        EXPECT_EQ(dlg->findChild<QGroupBox*>()->title(), QStringLiteral("通讯设置"));
        EXPECT_EQ(Button(dlg, IDOK)->text(), QStringLiteral("确定"));
        // OK is the default button, which is what lets Enter in a list confirm the dialog in the
        // typed-text test.
        EXPECT_TRUE(Button(dlg, IDOK)->isDefault());
        EXPECT_EQ(Button(dlg, IDCANCEL)->text(), QStringLiteral("取消"));
        // Placed from the layout table: OK and Cancel on one line, the port field above the
        // baud field, all inside the dialog.
        EXPECT_EQ(Button(dlg, IDOK)->y(), Button(dlg, IDCANCEL)->y());
        EXPECT_LT(dlg->m_comboPort->y(), dlg->m_comboBaud->y());
        EXPECT_TRUE(dlg->rect().contains(Button(dlg, IDCANCEL)->geometry()));
        EXPECT_GT(dlg->width(), dlg->height());
        // Cancel opens nothing and writes nothing; the missing config file checked at the end
        // shows this.
        QTest::mouseClick(Button(dlg, IDCANCEL), Qt::LeftButton);
    });
    m_frame->OnSettings();

    QStringList expectedPorts;
    // Twenty fixed entries, COM1 to COM20. The device test finds extra entries appended from index
    // 20 on.
    for (int i = 1; i <= 20; ++i) {
        expectedPorts << QStringLiteral("COM%1").arg(i);
    }
    EXPECT_EQ(ports, expectedPorts);
    // Thirteen rates. The choice cases rely on index 0 being 300, index 6 being 19200 and index 11
    // being 115200.
    EXPECT_EQ(bauds, QStringList({"300", "600", "1200", "2400", "4800", "9600", "19200", "38400",
                                  "43000", "56000", "57600", "115200", "256000"}));
    // Cancel must leave no config file behind.
    EXPECT_FALSE(std::filesystem::exists(ConfigPath()));
}

// One OK choice and what it must produce: the list indexes to select, the expected port number and
// rate, the termios speed the served line reports, the config text "port;baud", and the port pane
// text.
struct ChoiceCase {
    const char* name;
    int portIndex;  // -1: untouched
    int baudIndex;
    int port;
    int baud;
    speed_t speed;
    const char* file;
    const char* pane;
};

// Lets gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class ComDlgChoiceTest : public ComDlgTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ComDlgChoiceTest, OpensPortAndWritesFile) {
    const ChoiceCase& c = GetParam();
    // Only the port this case should open is served, so the choice shows no box only if it opens
    // that port.
    PtyPair served(PortsDir(), c.port);
    BoxRecorder boxes;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        // A port index i selects COM(i+1); for example 4 gives COM5 and 19 gives COM20.
        if (c.portIndex >= 0) {
            dlg->m_comboPort->setCurrentIndex(c.portIndex);
        }
        if (c.baudIndex >= 0) {
            dlg->m_comboBaud->setCurrentIndex(c.baudIndex);
        }
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
    });
    m_frame->OnSettings();

    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(g_pDeviceLink->IsPortOpen());
    // The pseudo-terminal reports the speed set on it, so this shows the chosen rate reached the
    // line itself.
    EXPECT_EQ(served.Speed(), c.speed);
    EXPECT_EQ(m_frame->GetPaneText(m_frame->m_nPanePort), QString::fromUtf8(c.pane));
    EXPECT_EQ(ReadFile(ConfigPath()), c.file);
}

// The four cases cover: the defaults untouched, both lists changed, the last port with the lowest
// rate, and only the rate changed. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Choices, ComDlgChoiceTest,
                         ::testing::Values(ChoiceCase{"untouched", -1, -1, 1, 9600, B9600, "1;9600",
                                                      "COM1已打开，波特率为9600bps"},
                                           ChoiceCase{"com5_19200", 4, 6, 5, 19200, B19200,
                                                      "5;19200", "COM5已打开，波特率为19200bps"},
                                           ChoiceCase{"com20_300", 19, 0, 20, 300, B300, "20;300",
                                                      "COM20已打开，波特率为300bps"},
                                           ChoiceCase{"baud_115200", -1, 11, 1, 115200, B115200,
                                                      "1;115200", "COM1已打开，波特率为115200bps"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComDlgTest, TypedTextChoosesTheEntryThatOpens) {
    // Typing into a list picks its entry: what is shown is what opens, whether Enter or a
    // click on OK confirms it.
    const struct {
        const char* name;
        bool portField;
        const char* typed;
        bool enter;  // false: OK clicked
        const char* file;
    } cases[] = {{"port_enter", true, "COM7", true, "7;9600"},
                 {"baud_enter", false, "19200", true, "1;19200"},
                 {"port_click", true, "COM7", false, "7;9600"},
                 {"baud_click", false, "19200", false, "1;19200"}};
    // Both ports are served because the port cases open COM7 and the baud cases keep the default
    // COM1.
    PtyPair com1(PortsDir(), 1);
    PtyPair com7(PortsDir(), 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed first so that the contents read afterwards come from this case
        // alone.
        std::filesystem::remove(ConfigPath());
        m_frame.reset();  // a fresh window: nothing opened yet, COM1 at 9600 offered
        m_frame = std::make_unique<CMainFrame>(9, 9600, AppDir());
        QString shown;
        OnNextModal<CComDlg>([&](CComDlg* dlg) {
            // The window is activated and the list focused so that keyClicks arrive as real
            // keyboard input. Neither list is editable, so typing picks the matching entry instead
            // of entering text.
            dlg->activateWindow();
            QComboBox* list = c.portField ? dlg->m_comboPort : dlg->m_comboBaud;
            list->setFocus();
            QTest::keyClicks(list, c.typed);
            // The text is read before confirming, so the check afterwards compares what was shown
            // with what was written.
            shown = list->currentText();
            if (c.enter) {
                QTest::keyClick(list, Qt::Key_Return);
                // The dialog may not close at once after Enter, so the callback waits up to two
                // seconds for it to hide before it returns.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, 2000));
            } else {
                QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
            }
        });
        m_frame->OnSettings();
        EXPECT_EQ(shown, QString::fromLatin1(c.typed));
        // Only the typed list changes. For example "COM7" gives "7;9600", and "19200" gives
        // "1;19200".
        EXPECT_EQ(ReadFile(ConfigPath()), c.file);
        EXPECT_TRUE(g_pDeviceLink->IsPortOpen());
    }
}

TEST_F(ComDlgTest, OffersThePortAndRateOpenedLast) {
    // After settings -> close, the untouched dialog opens the same port at the same rate.
    PtyPair com5(PortsDir(), 5);
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        // Index 4 selects COM5 and index 6 selects 19200.
        dlg->m_comboPort->setCurrentIndex(4);
        dlg->m_comboBaud->setCurrentIndex(6);
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
    });
    m_frame->OnSettings();
    ASSERT_TRUE(g_pDeviceLink->IsPortOpen());
    BoxRecorder boxes;
    // With a port open, OnSettings only asks whether to close it. Answering Yes closes the port
    // and shows no dialog, so a third call is needed to see the offered values.
    boxes.Answer(BoxAnswer::Yes);
    m_frame->OnSettings();
    ASSERT_FALSE(g_pDeviceLink->IsPortOpen());

    QString port;
    QString baud;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        port = dlg->m_comboPort->currentText();
        baud = dlg->m_comboBaud->currentText();
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
    });
    m_frame->OnSettings();
    // The dialog now offers the last opened port and rate instead of COM1 at 9600.
    EXPECT_EQ(port, QStringLiteral("COM5"));
    EXPECT_EQ(baud, QStringLiteral("19200"));
    EXPECT_EQ(com5.Speed(), B19200);
    EXPECT_EQ(m_frame->GetPaneText(m_frame->m_nPanePort),
              QStringLiteral("COM5已打开，波特率为19200bps"));
}

TEST_F(ComDlgTest, SerialDevicesAreListedAndLinkedUnderTheirOwnNumbers) {
    // Two adapters as the enumeration reports them; their stable names lead to pseudo-
    // terminals standing in for the hardware. The first already has a link of its own.
    PtyPair first(PortsDir(), 24);
    QTemporaryDir byId;
    ASSERT_TRUE(byId.isValid());
    // The second pseudo-terminal gets no com link. It is reached only through the stable symlink
    // made in byId.
    PtyPair second;
    const std::string stable = byId.path().toStdString() + "/usb-FTDI_FT232R_USB_UART_A1B2-if00";
    std::filesystem::create_symlink(second.slaveName, stable);
    const std::string firstDevice = std::filesystem::canonical(PortsDir() + "/com24").string();
    // This replaces device enumeration. Each device gives its path, its stable name and its
    // description; the second path is a name no real device needs to have.
    SetSerialDeviceLister([&] {
        return std::vector<SerialDevice>{
            {firstDevice, firstDevice, QStringLiteral("Prolific PL2303")},
            {"/dev/ttyUSB7", stable, QStringLiteral("FTDI FT232R USB UART")},
        };
    });

    QStringList entries;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        // Entries from index 20 on are the listed devices, after the twenty fixed ports.
        for (int i = 20; i < dlg->m_comboPort->count(); ++i) {
            entries << dlg->m_comboPort->itemText(i);
        }
        // Index 21 is the second device's entry, COM21.
        dlg->m_comboPort->setCurrentIndex(21);
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
    });
    m_frame->OnSettings();

    // Numbered above 20: the first keeps its link's number, the second gets the lowest free.
    EXPECT_EQ(entries,
              QStringList({QStringLiteral("COM24 — %1 (Prolific PL2303)")
                               .arg(QString::fromStdString(firstDevice)),
                           QStringLiteral("COM21 — /dev/ttyUSB7 (FTDI FT232R USB UART)")}));
    EXPECT_TRUE(g_pDeviceLink->IsPortOpen());
    // The new com21 link points at the stable name, not at /dev/ttyUSB7, so opening COM21 follows
    // the stable name to the pseudo-terminal.
    EXPECT_EQ(std::filesystem::read_symlink(PortsDir() + "/com21").string(), stable);
    EXPECT_EQ(m_frame->GetPaneText(m_frame->m_nPanePort),
              QStringLiteral("COM21已打开，波特率为9600bps"));
    EXPECT_EQ(ReadFile(ConfigPath()), "21;9600");
    // The line is the adapter's.
    g_pDeviceLink->Connect();
    second.SetIdle(ProcessEvents);
    EXPECT_EQ(second.Read(kConnectFrame.size()), kConnectFrame);
}

TEST(SerialDevices, PseudoTerminalsAreNotListed) {
    // Real enumeration: no listed path may start with /dev/pts/ or be the pseudo-terminal just
    // made, and every device must have a stable name.
    TestApp();
    const PtyPair pty;
    for (const SerialDevice& device : ListSerialDevices()) {
        // rfind with position 0 only matches at the start, so npos means the path does not begin
        // with /dev/pts/.
        EXPECT_EQ(device.strPath.rfind("/dev/pts/", 0), std::string::npos) << device.strPath;
        EXPECT_NE(device.strPath, pty.slaveName);
        EXPECT_FALSE(device.strStable.empty());
    }
}

TEST_F(ComDlgTest, PortThatFailsKeepsDialogAndFile) {
    WriteFile(ConfigPath(), "2;4800");
    // COM3 is made to fail. Index 2 below selects COM3, and the config already holds different
    // contents to show it is left alone.
    BreakPort(3);
    BoxRecorder boxes;
    bool stillOpen = false;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        dlg->m_comboPort->setCurrentIndex(2);
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
        // Visibility is read right after OK, and Cancel is then needed to end the modal dialog.
        stillOpen = dlg->isVisible();
        QTest::mouseClick(Button(dlg, IDCANCEL), Qt::LeftButton);
    });
    m_frame->OnSettings();

    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("串口打开失败")});
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("系统提示"));
    EXPECT_FALSE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(m_frame->GetPaneText(m_frame->m_nPanePort), kNoPort);
    // The config still holds the earlier contents, because the failed open wrote nothing.
    EXPECT_EQ(ReadFile(ConfigPath()), "2;4800");
}

TEST_F(ComDlgTest, PortHeldByAnotherProgramIsToldAsSuch) {
    PtyPair com3(PortsDir(), 3);
    const std::string device = std::filesystem::canonical(PortsDir() + "/com3").string();
    // The device is held the way another program would hold it: an exclusive flock plus TIOCEXCL,
    // under which later opens of the tty fail with EBUSY for non-root users.
    const int held = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(ioctl(held, TIOCEXCL), 0);
    BoxRecorder boxes;
    bool stillOpen = false;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        dlg->m_comboPort->setCurrentIndex(2);
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
        stillOpen = dlg->isVisible();
        QTest::mouseClick(Button(dlg, IDCANCEL), Qt::LeftButton);
    });
    m_frame->OnSettings();
    // The exclusive mode is released and the descriptor closed only after OnSettings returns, so
    // the dialog met the port while it was still held.
    ioctl(held, TIOCNXCL);
    close(held);
    EXPECT_TRUE(stillOpen);
    // The message names both the COM number and the device path it resolves to.
    EXPECT_EQ(boxes.Texts(),
              QStringList{QStringLiteral("串口COM3（%1）正被其他程序使用，请先关闭该程序再打开串口")
                              .arg(QString::fromStdString(device))});
    EXPECT_FALSE(g_pDeviceLink->IsPortOpen());
}

TEST_F(ComDlgTest, UnwritableConfigIsReportedAndRetried) {
    // A folder in the file's place cannot be written, whoever runs the test.
    std::filesystem::create_directory(ConfigPath());
    PtyPair com1(PortsDir(), 1);
    BoxRecorder boxes;
    bool openAfterFirst = false;
    bool openAfterRetry = false;
    QString paneAfterFirst;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        // The first OK opens COM1, as the pane read next shows, but the write fails. A box appears
        // and the dialog stays up.
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
        openAfterFirst = dlg->isVisible();
        paneAfterFirst = m_frame->GetPaneText(m_frame->m_nPanePort);
        // A second OK tries the write again and fails again, giving the second box.
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
        openAfterRetry = dlg->isVisible();
        // Once the file can be written, OK writes it and closes the dialog.
        std::filesystem::remove(ConfigPath());
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
    });
    m_frame->OnSettings();

    EXPECT_TRUE(openAfterFirst);
    EXPECT_TRUE(openAfterRetry);
    EXPECT_EQ(paneAfterFirst, QStringLiteral("COM1已打开，波特率为9600bps"));
    // Exactly two boxes: one for each failed write, and none for the OK that succeeds.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    for (const BoxRequest& box : boxes.Boxes()) {
        EXPECT_TRUE(box.text.contains(QStringLiteral("Config.ini"))) << box.text.toStdString();
        EXPECT_EQ(box.caption, QStringLiteral("系统提示"));
    }
    EXPECT_TRUE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(ReadFile(ConfigPath()), "1;9600");
}

TEST_F(ComDlgTest, UnwritableConfigThenCancelKeepsPortOpen) {
    std::filesystem::create_directory(ConfigPath());
    PtyPair com1(PortsDir(), 1);
    BoxRecorder boxes;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        // The port opened by the failed OK survives Cancel, and Cancel leaves the folder in the
        // file's place untouched.
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
        QTest::mouseClick(Button(dlg, IDCANCEL), Qt::LeftButton);
    });
    m_frame->OnSettings();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(g_pDeviceLink->IsPortOpen());
    EXPECT_TRUE(std::filesystem::is_directory(ConfigPath()));
}

TEST_F(AppFixture, SettingsWhilePortOpenAsksToClose) {
    PtyPair com1(PortsDir(), 1);
    // The frame is configured for COM1, which is served, so it opens the port on construction, as
    // the next assertion requires.
    CMainFrame frame(1, 9600, AppDir());
    const QString opened = QStringLiteral("COM1已打开，波特率为9600bps");
    ASSERT_EQ(frame.GetPaneText(frame.m_nPanePort), opened);
    BoxRecorder boxes;
    // ModalGuard records the titles of the dialogs shown; an empty list at the end means the
    // settings dialog never appeared.
    ModalGuard guard;

    boxes.Answer(BoxAnswer::No);
    // Answering No keeps the port and its pane text.
    frame.OnSettings();
    EXPECT_TRUE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(frame.GetPaneText(frame.m_nPanePort), opened);

    boxes.Answer(BoxAnswer::Yes);
    // The second toolbar action asks the same question, so it reaches the settings command.
    // Answering Yes closes the port.
    frame.GetToolBar()->actions()[1]->trigger();
    EXPECT_FALSE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(frame.GetPaneText(frame.m_nPanePort), kNoPort);

    const QString question = QStringLiteral("串口已连接，是否需要关闭？");
    EXPECT_EQ(boxes.Texts(), (QStringList{question, question}));
    EXPECT_EQ(boxes.Boxes()[0].buttons, BoxButtons::YesNo);
    // Waits briefly so that any queued dialog would have been shown before the titles are checked.
    QTest::qWait(50);
    EXPECT_TRUE(guard.Titles().empty()) << "no dialog is shown while a port was open";
}
}  // namespace

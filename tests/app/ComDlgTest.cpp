// The communication settings dialog and the settings command.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

#include "app/ComDlg.h"
#include "app/DialogTemplate.h"
#include "app/MainFrame.h"
#include "protocol/DeviceLink.h"
#include "tests/app/AppTestSupport.h"

namespace {
// The port pane's text while no port is open; the failure test and the close-on-question test
// compare the pane against it.
const QString kNoPort = QStringLiteral("没有连接串口");

// Looks up a dialog child by its control id and casts it without a check, so it is only called
// with ids of push buttons (IDOK, IDCANCEL).
QPushButton* Button(CComDlg* dlg, int nId) {
    return static_cast<QPushButton*>(GetDlgItem(dlg, nId));
}

class ComDlgTest : public AppFixture {
protected:
    // A frame whose configured port (COM9) is not served, so that the settings command
    // shows the dialog.
    void SetUp() override {
        AppFixture::SetUp();
        // The frame is made for port 9 at 9600, and no PtyPort serves COM9 here, so the port stays
        // closed.
        m_frame = std::make_unique<CMainFrame>(9, 9600, AppDir());
        // If a port were open, OnSettings would ask whether to close it instead of showing the
        // dialog, as SettingsWhilePortOpenAsksToClose shows; these tests need the dialog.
        ASSERT_FALSE(g_pDeviceLink->IsPortOpen());
    }
    void TearDown() override { m_frame.reset(); }

    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(ComDlgTest, InitialStateAndLists) {
    QStringList ports;
    QStringList bauds;
    // The callback runs on the next CComDlg shown modally and ends by closing it, so OnSettings at
    // the end of the test returns after the checks inside have run.
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("通讯设置"));
        // The frame was made for COM9, yet the fields read COM1 and 9600 with no current index in
        // either list; the defaults are the fields' text, not list selections.
        EXPECT_EQ(dlg->m_comboPort->currentText(), QStringLiteral("COM1"));
        EXPECT_EQ(dlg->m_comboBaud->currentText(), QStringLiteral("9600"));
        EXPECT_EQ(dlg->m_comboPort->currentIndex(), -1);
        EXPECT_EQ(dlg->m_comboBaud->currentIndex(), -1);
        EXPECT_TRUE(dlg->m_comboPort->isEditable());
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
        // The port label holds U+3000, an ideographic space, between its two characters, and the
        // comparison needs that exact character.
        EXPECT_EQ(statics, QStringList({QStringLiteral("串\u3000口"), QStringLiteral("波特率")}));
        EXPECT_EQ(dlg->findChild<QGroupBox*>()->title(), QStringLiteral("通讯设置"));
        EXPECT_EQ(Button(dlg, IDOK)->text(), QStringLiteral("确定"));
        EXPECT_TRUE(Button(dlg, IDOK)->isDefault());
        EXPECT_EQ(Button(dlg, IDCANCEL)->text(), QStringLiteral("取消"));
        // Placed from the layout table: OK and Cancel on one line, the port field above the
        // baud field, all inside the dialog.
        EXPECT_EQ(Button(dlg, IDOK)->y(), Button(dlg, IDCANCEL)->y());
        EXPECT_LT(dlg->m_comboPort->y(), dlg->m_comboBaud->y());
        EXPECT_TRUE(dlg->rect().contains(Button(dlg, IDCANCEL)->geometry()));
        EXPECT_GT(dlg->width(), dlg->height());
        QTest::mouseClick(Button(dlg, IDCANCEL), Qt::LeftButton);
    });
    // OnSettings runs the dialog modally; ports and bauds are filled by the callback before it
    // returns.
    m_frame->OnSettings();

    QStringList expectedPorts;
    // The port list holds twenty entries, COM1 to COM20, in order.
    for (int i = 1; i <= 20; ++i) {
        expectedPorts << QStringLiteral("COM%1").arg(i);
    }
    EXPECT_EQ(ports, expectedPorts);
    EXPECT_EQ(bauds, QStringList({"300", "600", "1200", "2400", "4800", "9600", "19200", "38400",
                                  "43000", "56000", "57600", "115200", "256000"}));
    // Cancel leaves the configuration file unwritten.
    EXPECT_FALSE(std::filesystem::exists(ConfigPath()));
}

// One dialog choice and what it must produce: list indices to select (-1 leaves that list
// untouched), the expected port and baud, the termios speed the served pty must see, the file text
// "port;baud" and the port pane text.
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

// gtest prints the parameter by its name in test output.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class ComDlgChoiceTest : public ComDlgTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ComDlgChoiceTest, OpensPortAndWritesFile) {
    const ChoiceCase& c = GetParam();
    // Serves the expected port under PortsDir() so that opening it succeeds; Speed() later reads
    // the rate the program set on the pty.
    PtyPort served(PortsDir(), c.port);
    // Records every message box shown meanwhile; an empty record means no error was reported.
    BoxRecorder boxes;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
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
    EXPECT_EQ(served.Speed(), c.speed);
    EXPECT_EQ(m_frame->GetPaneText(m_frame->m_nPanePort), QString::fromUtf8(c.pane));
    EXPECT_EQ(ReadFile(ConfigPath()), c.file);
}

// Worked indices: port index 4 is COM5 and baud index 6 is 19200; port index 19 is COM20 and baud
// index 0 is 300; baud index 11 is 115200. Untouched lists keep COM1 and 9600, written as
// "1;9600".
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

TEST_F(ComDlgTest, TypedTextIsNotRead) {
    // Only the list selections count: a text typed into the fields leaves COM1 at 9600.
    PtyPort com1(PortsDir(), 1);
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        // Text typed into either edit is ignored; the file still gets the defaults.
        dlg->m_comboPort->lineEdit()->setText(QStringLiteral("COM7"));
        dlg->m_comboBaud->lineEdit()->setText(QStringLiteral("4800"));
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
    });
    m_frame->OnSettings();
    EXPECT_EQ(ReadFile(ConfigPath()), "1;9600");
}

TEST_F(ComDlgTest, TypedFieldSelectsNothingWhenConfirmed) {
    // Enter in a field, or a click on OK that takes the focus from it, confirms the dialog;
    // the typed text, although it names a list entry, does not select it.
    const struct {
        const char* name;
        bool portField;
        const char* typed;
        bool enter;  // false: OK clicked
    } cases[] = {{"port_enter", true, "COM5", true},
                 {"baud_enter", false, "19200", true},
                 {"port_click", true, "COM5", false},
                 {"baud_click", false, "19200", false}};
    PtyPort com1(PortsDir(), 1);
    PtyPort com5(PortsDir(), 5);
    // Both COM1 and COM5 are served, so a wrong selection of COM5 would open and change the file
    // instead of failing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed so that each case reads the file its own OK wrote.
        std::filesystem::remove(ConfigPath());
        // Left open, the port would make OnSettings ask to close it instead of showing the dialog.
        if (g_pDeviceLink->IsPortOpen()) {
            g_pDeviceLink->ClosePort();  // opened by the previous case
        }
        OnNextModal<CComDlg>([&](CComDlg* dlg) {
            // Activating the dialog lets focus and key clicks reach the field.
            dlg->activateWindow();
            QLineEdit* field = (c.portField ? dlg->m_comboPort : dlg->m_comboBaud)->lineEdit();
            field->setFocus();
            // Selecting all makes the typed text replace the default instead of appending to it.
            field->selectAll();
            QTest::keyClicks(field, c.typed);
            if (c.enter) {
                QTest::keyClick(field, Qt::Key_Return);
            } else {
                Button(dlg, IDOK)->setFocus();  // as the click does
                QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
            }
        });
        m_frame->OnSettings();
        // "COM5" and "19200" are list entries, yet COM1 at 9600 is still chosen.
        EXPECT_EQ(ReadFile(ConfigPath()), "1;9600");
        EXPECT_EQ(m_frame->GetPaneText(m_frame->m_nPanePort),
                  QStringLiteral("COM1已打开，波特率为9600bps"));
    }
}

TEST_F(ComDlgTest, PortThatFailsKeepsDialogAndFile) {
    // The file must keep this text after the failed open.
    WriteFile(ConfigPath(), "2;4800");
    // Port 3 is made to fail; list index 2 below selects COM3.
    BreakPort(3);
    BoxRecorder boxes;
    bool stillOpen = false;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        dlg->m_comboPort->setCurrentIndex(2);
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
        // Read before Cancel: after the failure OK leaves the dialog open.
        stillOpen = dlg->isVisible();
        QTest::mouseClick(Button(dlg, IDCANCEL), Qt::LeftButton);
    });
    m_frame->OnSettings();

    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("串口打开失败")});
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("系统提示"));
    EXPECT_FALSE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(m_frame->GetPaneText(m_frame->m_nPanePort), kNoPort);
    // A failed open writes nothing, so the earlier "2;4800" remains.
    EXPECT_EQ(ReadFile(ConfigPath()), "2;4800");
}

TEST_F(ComDlgTest, UnwritableConfigIsReportedAndRetried) {
    // A folder in the file's place cannot be written, whoever runs the test.
    std::filesystem::create_directory(ConfigPath());
    // COM1 opens, so only writing the file fails.
    PtyPort com1(PortsDir(), 1);
    BoxRecorder boxes;
    bool openAfterFirst = false;
    bool openAfterRetry = false;
    QString paneAfterFirst;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        // The port opens and the pane shows it, but the write fails, a box is shown and the dialog
        // stays.
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
        openAfterFirst = dlg->isVisible();
        paneAfterFirst = m_frame->GetPaneText(m_frame->m_nPanePort);
        // A second OK tries to write again and reports again.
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
    // One box per failed write; the last OK writes the file and shows none.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    for (const BoxRequest& box : boxes.Boxes()) {
        EXPECT_TRUE(box.text.contains(QStringLiteral("Config.ini"))) << box.text.toStdString();
        EXPECT_EQ(box.caption, QStringLiteral("系统提示"));
    }
    EXPECT_TRUE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(ReadFile(ConfigPath()), "1;9600");
}

// Cancel after a failed write leaves the port the first OK opened, and the folder in the file's
// place.
TEST_F(ComDlgTest, UnwritableConfigThenCancelKeepsPortOpen) {
    std::filesystem::create_directory(ConfigPath());
    PtyPort com1(PortsDir(), 1);
    BoxRecorder boxes;
    OnNextModal<CComDlg>([&](CComDlg* dlg) {
        QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
        QTest::mouseClick(Button(dlg, IDCANCEL), Qt::LeftButton);
    });
    m_frame->OnSettings();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(g_pDeviceLink->IsPortOpen());
    EXPECT_TRUE(std::filesystem::is_directory(ConfigPath()));
}

// Uses AppFixture directly: COM1 is served before the frame is made, so the port opens at
// construction.
TEST_F(AppFixture, SettingsWhilePortOpenAsksToClose) {
    PtyPort com1(PortsDir(), 1);
    CMainFrame frame(1, 9600, AppDir());
    const QString opened = QStringLiteral("COM1已打开，波特率为9600bps");
    ASSERT_EQ(frame.GetPaneText(frame.m_nPanePort), opened);
    BoxRecorder boxes;
    // Records titles of modal dialogs shown; none may appear here.
    ModalGuard guard;

    // Answering No leaves the port and pane as they were and shows no dialog.
    boxes.Answer(BoxAnswer::No);
    frame.OnSettings();
    EXPECT_TRUE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(frame.GetPaneText(frame.m_nPanePort), opened);

    boxes.Answer(BoxAnswer::Yes);
    // The same command through the toolbar's second action; answering Yes closes the port.
    frame.GetToolBar()->actions()[1]->trigger();
    EXPECT_FALSE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(frame.GetPaneText(frame.m_nPanePort), kNoPort);

    const QString question = QStringLiteral("串口已连接，是否需要关闭？");
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{question, question}));
    EXPECT_EQ(boxes.Boxes()[0].buttons, BoxButtons::YesNo);
    // Lets any queued dialog appear before the guard is checked.
    QTest::qWait(50);
    EXPECT_TRUE(guard.Titles().empty()) << "no dialog is shown while a port was open";
}
}  // namespace

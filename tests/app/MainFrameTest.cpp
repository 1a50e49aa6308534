// Start-up and the main window: Config.ini, panes, menu, toolbar, clock, help, about box.

#include <sys/file.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <optional>

#include "app/MainFrame.h"
#include "app/QuorixApp.h"
#include "app/dialogs/AboutDlg.h"
#include "protocol/DeviceLink.h"
#include "tests/app/AppTestSupport.h"

namespace {
const QString kNoPort = QStringLiteral("没有连接串口");
const QString kNoDevice = QStringLiteral("没有连接设备");

// One start-up scenario: the Config.ini contents, which line is served, and what start-up should
// read and open.
struct StartCase {
    const char* name;
    std::optional<std::string> config;  // no file when empty
    int servedPort;                     // served by a pseudo-terminal, as COM1 is
    int port;                           // what start-up reads
    int baud;
    QString portPane;
    speed_t speed;  // of the opened line; B0 when nothing opens
};

// Gives the case's name in test output and failure messages instead of a dump of the struct.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartUpTest : public AppFixture, public ::testing::WithParamInterface<StartCase> {};

// No file is written when config is empty, so start-up falls back to its own defaults.
TEST_P(StartUpTest, OpensTheConfiguredPort) {
    const StartCase& c = GetParam();
    if (c.config) {
        WriteFile(ConfigPath(), *c.config);
    }
    // COM1 served as well, so that a fall-back to COM1 where none belongs would show.
    PtyPair com1(PortsDir(), 1);
    // A second line is served only when the case names a port other than COM1; served is
    // dereferenced below only when an opened port is not 1, and in every such case servedPort
    // equals port.
    std::optional<PtyPair> served;
    if (c.servedPort != 1) {
        served.emplace(PortsDir(), c.servedPort);
    }

    // InitInstance has to succeed even when no port opens, as in the port-0 and negative-port
    // cases.
    CQuorixApp app(AppDir());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.GetMainWnd();
    EXPECT_EQ(app.m_nPort, c.port);
    EXPECT_EQ(app.m_nBaud, c.baud);
    EXPECT_EQ(frame->GetPaneText(frame->m_nPanePort), c.portPane);
    EXPECT_EQ(frame->GetPaneText(frame->m_nPaneDevice), kNoDevice);
    // B0 marks the cases where no port opens.
    EXPECT_EQ(g_pDeviceLink->IsPortOpen(), c.speed != B0);
    if (c.speed != B0) {
        // For "crlf", "5;19200\r\n" is read as port 5, so the served COM5 line is checked for
        // B19200.
        EXPECT_EQ((c.port == 1 ? com1 : *served).Speed(), c.speed);
    }
    // Start-up never writes the file.
    EXPECT_EQ(std::filesystem::exists(ConfigPath()), c.config.has_value());
}

// Without a semicolon the whole file is ignored ("5" gives COM1 at 9600); ";" gives port 0 and
// rate 0; blanks around the numbers are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Config, StartUpTest,
    ::testing::Values(StartCase{"no_file", std::nullopt, 1, 1, 9600,
                                QStringLiteral("COM1已打开，波特率为9600bps"), B9600},
                      StartCase{"crlf", std::string("5;19200\r\n"), 5, 5, 19200,
                                QStringLiteral("COM5已打开，波特率为19200bps"), B19200},
                      StartCase{"no_semicolon", std::string("5"), 5, 1, 9600,
                                QStringLiteral("COM1已打开，波特率为9600bps"), B9600},
                      StartCase{"blanks", std::string(" 7; 4800"), 7, 7, 4800,
                                QStringLiteral("COM7已打开，波特率为4800bps"), B4800},
                      // Port 0 cannot be opened: no crash, pane unchanged, no fall-back to COM1.
                      StartCase{"semicolon_only", std::string(";"), 1, 0, 0, kNoPort, B0},
                      StartCase{"negative_port", std::string("-3;9600"), 1, -3, 9600, kNoPort, B0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppFixture, BaudRateFromTheFileIsHandedToTheDriverUnchanged) {
    // A rate the line cannot take: the driver reports the failed step, the port stays closed
    // and the line is never left cooked.
    const struct { const char* config; } cases[] = {{"5;0"}, {"5;-9600"}, {"5;abc"}, {"5;"}};
    PtyPair com5(PortsDir(), 5);
    com5.SetIdle(ProcessEvents);
    // The program's end of the line, cooked as a fresh tty is, seen through a descriptor
    // of the test's own.
    const int line = open((PortsDir() + "/com5").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    // Each case reuses the same line, so the cooked flags are set afresh before every start-up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        // Turning these flags on before each start-up shows that it was start-up itself that
        // cleared them, not an earlier case.
        termios cooked{};
        ASSERT_EQ(tcgetattr(line, &cooked), 0);
        cooked.c_lflag |= ICANON | ECHO | ISIG;
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_iflag |= ICRNL;
        ASSERT_EQ(tcsetattr(line, TCSANOW, &cooked), 0);

        WriteFile(ConfigPath(), c.config);
        BoxRecorder boxes;
        CQuorixApp app(AppDir());
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* frame = app.GetMainWnd();
        EXPECT_FALSE(g_pDeviceLink->IsPortOpen());
        EXPECT_EQ(frame->GetPaneText(frame->m_nPanePort), kNoPort);
        // Exactly one box: the driver's report of the failed speed step, with the same text and
        // EINVAL for all four rates.
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Application Error"));
        EXPECT_EQ(boxes.Boxes()[0].text,
                  QStringLiteral("WARNING:  cfsetspeed() Failed with the following error: \n"
                                 "Invalid argument\nPort: 5\n"));
        // Even though the speed step failed, the line has been put into raw mode: no canonical
        // input, echo, signals, output processing or CR translation.
        termios now{};
        ASSERT_EQ(tcgetattr(line, &now), 0);
        EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(now.c_oflag & OPOST, 0u);
        EXPECT_EQ(now.c_iflag & ICRNL, 0u);
        // A command finds no open port: nothing at all reaches the line.
        g_pDeviceLink->ReadHistoryRecord(10);
        EXPECT_TRUE(com5.Read(1, std::chrono::milliseconds(200)).empty());
    }
    close(line);
}

TEST_F(AppFixture, PortHeldByAnotherProgramIsToldAtStartUp) {
    PtyPair com1(PortsDir(), 1);
    // Another serial program holds the line: exclusive use and its lock.
    const std::string device = std::filesystem::canonical(PortsDir() + "/com1").string();
    const int held = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    // Both an exclusive flock and TIOCEXCL are taken; with TIOCEXCL set, a further open of the
    // terminal fails for a process without privilege.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(ioctl(held, TIOCEXCL), 0);
    BoxRecorder boxes;
    {
        CMainFrame frame(1, 9600, AppDir());
        EXPECT_FALSE(g_pDeviceLink->IsPortOpen());
        EXPECT_EQ(frame.GetPaneText(frame.m_nPanePort), kNoPort);
        EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("串口COM1（%1）正被其他程序使用，"
                                                            "请先关闭该程序再打开串口")
                                                 .arg(QString::fromStdString(device))});
        EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("系统提示"));
    }
    // Exclusive mode is cleared before closing, and closing the descriptor also drops the flock.
    ioctl(held, TIOCNXCL);
    close(held);
    // Released, the port opens.
    CMainFrame frame(1, 9600, AppDir());
    EXPECT_TRUE(g_pDeviceLink->IsPortOpen());
}

TEST_F(AppFixture, PortThatCannotOpenLeavesPanes) {
    // Unlike a port held by another program, this failure is silent: no box, and both panes keep
    // their defaults.
    BreakPort(1);
    BoxRecorder boxes;
    CMainFrame frame(1, 9600, AppDir());
    EXPECT_FALSE(g_pDeviceLink->IsPortOpen());
    EXPECT_EQ(frame.GetPaneText(frame.m_nPanePort), kNoPort);
    EXPECT_EQ(frame.GetPaneText(frame.m_nPaneDevice), kNoDevice);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(AppFixture, WindowTitleAndMaximised) {
    CQuorixApp app(AppDir());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.GetMainWnd()->windowTitle(), QStringLiteral("vurarerizi"));
    EXPECT_TRUE(app.GetMainWnd()->windowState() & Qt::WindowMaximized);
}

TEST_F(AppFixture, StatusBarPanes) {
    CMainFrame frame(1, 9600, AppDir());
    // Pane 0 shows the ready text; the other three are addressed through the frame's index
    // members.
    EXPECT_EQ(frame.GetPaneText(0), QStringLiteral("就绪"));
    EXPECT_EQ(frame.GetPaneText(frame.m_nPanePort), kNoPort);
    EXPECT_EQ(frame.GetPaneText(frame.m_nPaneDevice), kNoDevice);
    EXPECT_EQ(frame.GetPaneText(frame.m_nPaneTime), QStringLiteral("时间: "));

    // Panes in their order, the three of the shell at their widths.
    const QList<QLabel*> panes =
        frame.statusBar()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // Seven labels are direct children of the status bar; only the first four are named here, and
    // only the widths of panes 1–3 are checked.
    ASSERT_EQ(panes.size(), 7);
    EXPECT_EQ(panes[1]->text(), kNoPort);
    EXPECT_EQ(panes[1]->width(), 250);
    EXPECT_EQ(panes[2]->width(), 200);
    EXPECT_EQ(panes[3]->width(), 200);

    // The window is shown before waiting for the clock, which has up to 5 s to fill the time pane
    // in the form "时间: yyyy-MM-dd HH:mm:ss".
    frame.show();
    const QRegularExpression clock(
        QStringLiteral("^时间: \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return clock.match(frame.GetPaneText(frame.m_nPaneTime)).hasMatch(); }, 5000));
}

TEST(ClockTest, FormatsFixedTime) {
    // Every field is zero-padded: 9:05:02 on 7 March becomes "09:05:02" and "03-07".
    EXPECT_EQ(FormatClockText(QDateTime(QDate(2014, 3, 7), QTime(9, 5, 2))),
              QStringLiteral("时间: 2014-03-07 09:05:02"));
    EXPECT_EQ(FormatClockText(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("时间: 1999-12-31 23:59:59"));
    // Port and rate are inserted as plain integers, with no padding or digit grouping: 20 and
    // 256000.
    EXPECT_EQ(FormatPortOpenedText(20, 256000), QStringLiteral("COM20已打开，波特率为256000bps"));
}

TEST_F(AppFixture, ToolBarEntries) {
    CMainFrame frame(1, 9600, AppDir());
    QToolBar* bar = frame.GetToolBar();
    const QList<QAction*> actions = bar->actions();
    ASSERT_EQ(actions.size(), 8);

    // Empty captions stand at the separator positions 2 and 5.
    const QString captions[] = {QStringLiteral("连接设备"), QStringLiteral("通讯设置"), {},
                                QStringLiteral("保存"),     QStringLiteral("打印"),     {},
                                QStringLiteral("帮助"),     QStringLiteral("退出")};
    // Zero marks a separator; every other value is the command id carried in the action's data.
    const int commands[] = {32771, 32772, 0, 32773, 32774, 0, 57670, 32775};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->isSeparator(), commands[i] == 0);
        EXPECT_EQ(frame.GetToolBarButtonText(i), captions[i]);
        if (commands[i] != 0) {
            EXPECT_EQ(actions[i]->data().toInt(), commands[i]);
            const QPixmap icon = actions[i]->icon().pixmap(32, 32);
            ASSERT_FALSE(icon.isNull());
            // Drawn: the icon's centre is not transparent.
            EXPECT_GT(icon.toImage().pixelColor(16, 16).alpha(), 0);
        }
    }
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(bar->isMovable());

    // The six icons differ from each other.
    std::vector<QImage> images;
    // Six non-separator actions give fifteen pairs to compare.
    for (QAction* action : actions) {
        if (!action->isSeparator()) {
            images.push_back(action->icon().pixmap(32, 32).toImage());
        }
    }
    for (size_t i = 0; i < images.size(); ++i) {
        for (size_t j = i + 1; j < images.size(); ++j) {
            EXPECT_NE(images[i], images[j]) << i << " " << j;
        }
    }
}

TEST_F(AppFixture, MenuEntries) {
    CMainFrame frame(1, 9600, AppDir());
    const QList<QAction*> menus = frame.menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);

    struct Expected {
        QString title;
        std::vector<std::pair<QString, int>> entries;  // text, command (0: separator)
    };
    // Exit in the menu carries 57665, unlike the toolbar's exit button at 32775, while help shares
    // 57670 with the toolbar.
    const Expected expected[] = {
        {QStringLiteral("文件(&F)"),
         {{QStringLiteral("连接(&L)"), 32771},
          {QStringLiteral("设置(&S)"), 32772},
          {{}, 0},
          {QStringLiteral("保存(&S)"), 32773},
          {QStringLiteral("打印(&P)"), 32774},
          {{}, 0},
          {QStringLiteral("退出(&X)"), 57665}}},
        {QStringLiteral("视图(&V)"),
         {{QStringLiteral("工具栏(&T)"), 59392}, {QStringLiteral("状态栏(&S)"), 59393}}},
        {QStringLiteral("帮助(&H)"),
         {{QStringLiteral("帮助(&H)"), 57670}, {QStringLiteral("关于 vurarerizi(&A)..."), 57664}}},
    };
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(menus[m]->text(), expected[m].title);
        const QList<QAction*> entries = menus[m]->menu()->actions();
        ASSERT_EQ(entries.size(), static_cast<qsizetype>(expected[m].entries.size()));
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const auto& [text, command] = expected[m].entries[static_cast<size_t>(i)];
            EXPECT_EQ(entries[i]->isSeparator(), command == 0);
            if (command != 0) {
                EXPECT_EQ(entries[i]->text(), text);
                EXPECT_EQ(entries[i]->data().toInt(), command);
            }
        }
    }

    // The view menu shows and hides toolbar and status bar.
    frame.show();
    QAction* toolbarEntry = menus[1]->menu()->actions()[0];
    QAction* statusEntry = menus[1]->menu()->actions()[1];
    // Each trigger toggles its bar, so the first pair hides both bars and the second pair shows
    // them again.
    toolbarEntry->trigger();
    statusEntry->trigger();
    EXPECT_FALSE(frame.GetToolBar()->isVisible());
    EXPECT_FALSE(frame.statusBar()->isVisible());
    toolbarEntry->trigger();
    statusEntry->trigger();
    EXPECT_TRUE(frame.GetToolBar()->isVisible());
    EXPECT_TRUE(frame.statusBar()->isVisible());
}

// Q_OBJECT needs moc, which is why the file ends by including MainFrameTest.moc; setUrlHandler
// names the slot as the string "Open".
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

TEST_F(AppFixture, HelpOpensDocumentOfTheCurrentDirectory) {
    CMainFrame frame(1, 9600, AppDir());
    UrlCatcher catcher;
    // file: URLs go to the catcher instead of an outside viewer, so the test sees exactly which
    // document help asked for.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    QTemporaryDir workDir;
    const QString previous = QDir::currentPath();
    // help.doc is placed only in a fresh current directory, so a match below shows that help
    // resolves the document against the current directory.
    ASSERT_TRUE(QDir::setCurrent(workDir.path()));
    WriteFile(workDir.path().toStdString() + "/help.doc", "help");

    frame.GetToolBar()->actions()[6]->trigger();

    // Directory and handler are restored before the assertions, so a failed ASSERT cannot leave
    // them changed for later tests.
    QDir::setCurrent(previous);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(workDir.path() + QStringLiteral("/help.doc")));
}

TEST_F(AppFixture, AboutBox) {
    CMainFrame frame(1, 9600, AppDir());
    QStringList texts;
    QString title;
    bool hasIcon = false;
    // The callback runs on the modal dialog and ends it with the OK click, which lets the trigger
    // below return.
    OnNextModal<CAboutDlg>([&](CAboutDlg* dlg) {
        title = dlg->windowTitle();
        for (QLabel* label : dlg->findChildren<QLabel*>()) {
            // Labels are split by content: one with a pixmap counts as the icon, every other label
            // as text.
            if (!label->pixmap().isNull()) {
                hasIcon = true;
            } else {
                texts << label->text();
            }
        }
        QList<QPushButton*> buttons = dlg->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text(), QStringLiteral("确定"));
        EXPECT_TRUE(buttons[0]->isDefault());
        QTest::mouseClick(buttons[0], Qt::LeftButton);
    });
    frame.menuBar()->actions()[2]->menu()->actions()[1]->trigger();

    EXPECT_EQ(title, QStringLiteral("关于 vurarerizi"));
    EXPECT_TRUE(hasIcon);
    // Three text labels are expected; the second is not examined.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("vurarerizi 1.0 版"));
    // The settings file this window writes.
    EXPECT_EQ(texts[2], QStringLiteral("设置文件：") + QString::fromStdString(ConfigPath()));
}
}  // namespace

#include "MainFrameTest.moc"

// Start-up around the window: the command line, the settings folder, Qt's own texts in
// Chinese, and the help command's document.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QTranslator>
#include <QUrl>
#include <filesystem>
#include <optional>

#include "app/CommandLine.h"
#include "app/MainFrame.h"
#include "app/QuorixApp.h"
#include "app/Translations.h"
#include "app/dialogs/HelpDocument.h"
#include "app/dialogs/ManualWindow.h"
#include "serial/PortMap.h"
#include "settings/PortSettings.h"
#include "settings/SettingsFolder.h"
#include "tests/app/AppTestSupport.h"

namespace {

// A fixed settings path handed to the parser for every case; the version and help tests expect it
// echoed back exactly, and nothing here reads or creates it.
const QString kSettingsFile = QStringLiteral("/home/op/.config/quorix/Config.ini");

// One row of the parser table: the arguments after the program name, the pass to parse them in,
// the expected exit flag and code, the expected options, and the expected error text. An empty
// optional means the option stays unset, and an empty string means the parsed text stays empty.
struct ArgsCase {
    const char* name;
    QStringList args;
    CommandLinePass pass;
    bool exits;
    int exitCode;
    std::optional<int> port;
    const char* device;
    std::optional<int> baud;
    const char* logLevel;
    const char* errorPart;  // part of the message on stderr
    // Defaults to empty, so only the archive rows need to give an eleventh value.
    const char* archive = "";
};

// GoogleTest calls this when it prints a parameter, so a failing case shows only its name and not
// the raw struct.
void PrintTo(const ArgsCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLineTest, ParsesForThisRun) {
    const ArgsCase& c = GetParam();
    // TestApp() runs first so that an application object exists before the parser is called.
    TestApp();
    StartOptions options;
    // The program name is put first, as argv[0] is on a real command line, so the parser sees the
    // table's arguments in the positions they would hold.
    const CommandLineResult result = ParseCommandLine(
        QStringList{QStringLiteral("quorix")} + c.args, c.pass, kSettingsFile, &options);
    EXPECT_EQ(result.bExit, c.exits);
    EXPECT_EQ(result.nExitCode, c.exitCode);
    EXPECT_EQ(options.nPort, c.port);
    EXPECT_EQ(options.strDevice, QString::fromUtf8(c.device));
    EXPECT_EQ(options.nBaud, c.baud);
    EXPECT_EQ(options.strLogLevel, QString::fromUtf8(c.logLevel));
    EXPECT_EQ(options.strArchive, QString::fromUtf8(c.archive));
    // QString::contains with an empty needle is true, so this check only matters when the row
    // names an error part; the next check covers the rows that expect no error.
    EXPECT_TRUE(result.strError.contains(QString::fromUtf8(c.errorPart)))
        << result.strError.toStdString();
    // Checks both directions: the error is empty exactly when errorPart is the empty C string. A
    // stray message on a good row fails here, and so does a missing message on a bad row.
    EXPECT_EQ(result.strError.isEmpty(), *c.errorPart == 0) << result.strError.toStdString();
}

// Shorthands that keep each table row on one line.
const QStringList kNone;
constexpr auto kEarly = CommandLinePass::Early;
constexpr auto kFinal = CommandLinePass::Final;

// Each case is named after its name field, so names must be unique and hold only letters, digits
// and underscores, as GoogleTest requires for test names.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        ArgsCase{"nothing", kNone, kFinal, false, 0, {}, "", {}, "", ""},
        ArgsCase{"com3", {"--port", "COM3"}, kFinal, false, 0, 3, "", {}, "", ""},
        ArgsCase{"lower_case_com12", {"--port=com12"}, kFinal, false, 0, 12, "", {}, "", ""},
        ArgsCase{"long_com_name", {"--port", "\\\\.\\COM10"}, kFinal, false, 0, 10, "", {}, "", ""},
        ArgsCase{
            "device", {"--port", "/dev/ttyUSB0"}, kFinal, false, 0, {}, "/dev/ttyUSB0", {}, "", ""},
        ArgsCase{"com0", {"--port", "COM0"}, kFinal, true, 2, {}, "", {}, "", "--port"},
        ArgsCase{"com256", {"--port", "COM256"}, kFinal, true, 2, {}, "", {}, "", "COM256"},
        ArgsCase{
            "bare_device_name", {"--port", "ttyUSB0"}, kFinal, true, 2, {}, "", {}, "", "ttyUSB0"},
        ArgsCase{"port_without_value", {"--port"}, kEarly, true, 2, {}, "", {}, "", "port"},
        ArgsCase{"baud", {"--baud", "19200"}, kFinal, false, 0, {}, "", 19200, "", ""},
        ArgsCase{"baud_zero", {"--baud", "0"}, kFinal, true, 2, {}, "", {}, "", "--baud"},
        ArgsCase{"baud_negative", {"--baud", "-9600"}, kFinal, true, 2, {}, "", {}, "", "-9600"},
        ArgsCase{
            "baud_with_text", {"--baud", "9600bps"}, kEarly, true, 2, {}, "", {}, "", "9600bps"},
        ArgsCase{"log_level", {"--log-level", "DEBUG"}, kFinal, false, 0, {}, "", {}, "debug", ""},
        ArgsCase{
            "log_level_unknown", {"--log-level", "loud"}, kFinal, true, 2, {}, "", {}, "", "loud"},
        // The archive option is read by the one parser, in both of its forms.
        ArgsCase{"archive",
                 {"--archive", "postgresql://team@server/quorix"},
                 kFinal,
                 false,
                 0,
                 {},
                 "",
                 {},
                 "",
                 "",
                 "postgresql://team@server/quorix"},
        ArgsCase{"archive_equals",
                 {"--archive=/tmp/a.sqlite"},
                 kFinal,
                 false,
                 0,
                 {},
                 "",
                 {},
                 "",
                 "",
                 "/tmp/a.sqlite"},
        ArgsCase{
            "archive_without_value", {"--archive"}, kFinal, true, 2, {}, "", {}, "", "archive"},
        ArgsCase{"unknown_option", {"--bogus"}, kEarly, true, 2, {}, "", {}, "", "bogus"},
        // The window system's own options pass the early look and are gone by the final one.
        ArgsCase{"qt_option_early",
                 {"-platform", "offscreen", "--baud", "300"},
                 kEarly,
                 false,
                 0,
                 {},
                 "",
                 300,
                 "",
                 ""},
        ArgsCase{"qt_option_final",
                 {"-platform", "offscreen"},
                 kFinal,
                 true,
                 2,
                 {},
                 "",
                 {},
                 "",
                 "platform"},
        ArgsCase{"extra_argument", {"file.txt"}, kFinal, true, 2, {}, "", {}, "", "file.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Version and help are answered in the early pass and end the run with exit code 0.
TEST(CommandLine, HelpAndVersionAnswerAndEnd) {
    TestApp();
    StartOptions options;
    // The unknown option after --version does not turn the answer into an error: the version
    // output still comes with exit code 0.
    const CommandLineResult version = ParseCommandLine(
        {QStringLiteral("quorix"), QStringLiteral("--version"), QStringLiteral("--bogus")},
        CommandLinePass::Early, kSettingsFile, &options);
    EXPECT_TRUE(version.bExit);
    EXPECT_EQ(version.nExitCode, 0);
    // The version line is followed by a second line that names the settings file, so the full
    // expected text depends on kSettingsFile.
    EXPECT_EQ(version.strOutput, QStringLiteral("quorix 1.0\n设置文件：") + kSettingsFile + "\n");

    const CommandLineResult help =
        ParseCommandLine({QStringLiteral("quorix"), QStringLiteral("-h")}, CommandLinePass::Early,
                         kSettingsFile, &options);
    EXPECT_TRUE(help.bExit);
    EXPECT_EQ(help.nExitCode, 0);
    // The help text has to mention each of these options; the wording around them is not checked.
    for (const char* part : {"--port", "--baud", "--log-level", "--version"}) {
        EXPECT_TRUE(help.strOutput.contains(QLatin1String(part))) << part;
    }
    EXPECT_TRUE(help.strOutput.contains(kSettingsFile));
}

// --port and --baud stand in for the file's values for this run; the file is not touched.
TEST_F(AppFixture, CommandLinePortAndBaudOverrideTheFile) {
    // The file holds port 5 and baud 19200 in the port;baud form, and every case expects it
    // unchanged afterwards.
    WriteFile(ConfigPath(), "5;19200");
    // The StartOptions initialisers give port, device, baud, then the two remaining fields. With
    // no options the file's values win. With port 3 and baud 4800 both override. The device
    // /dev/ttyS7 yields port 8 and keeps the file's baud, so a device is turned into a port number
    // instead of leaving 5.
    struct {
        StartOptions options;
        int port;
        int baud;
    } cases[] = {
        {{}, 5, 19200},
        {{3, {}, 4800, {}, {}}, 3, 4800},
        {{{}, QStringLiteral("/dev/ttyS7"), {}, {}, {}}, 8, 19200},
    };
    for (const auto& c : cases) {
        CQuorixApp app(AppDir(), c.options);
        // These members are set to values that match neither the file nor any case, so the checks
        // below show that InitInstance assigned them.
        app.m_nPort = 1;
        app.m_nBaud = 9600;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.m_nPort, c.port);
        EXPECT_EQ(app.m_nBaud, c.baud);
        // Runs after every case, so no override is ever written back to the file.
        EXPECT_EQ(ReadFile(ConfigPath()), "5;19200");
    }
}

// A device path for --port is opened in place of the configured port for this run.
TEST_F(AppFixture, CommandLineDeviceIsOpenedAsTheConfiguredPort) {
    // Port 4 at 9600 is the configured port, and the device given on the command line should open
    // under that number.
    WriteFile(ConfigPath(), "4;9600");
    PtyPair served(PortsDir(), 2);  // linked as com2; the run opens its device as COM4
    // read_symlink gives the pseudo-terminal's device path that the com2 link points to, and that
    // path is what the command line passes.
    const std::string device = std::filesystem::read_symlink(PortsDir() + "/com2").string();
    CQuorixApp app(AppDir(), {{}, QString::fromStdString(device), {}, {}, {}});
    ASSERT_TRUE(app.InitInstance());
    // The program's window makes LibreOffice ready once a record is shown.
    EXPECT_TRUE(app.GetMainWnd()->GetPrintPreparation());
    // The port number stays the configured 4 and is not replaced by 2, the number the device is
    // linked as.
    EXPECT_EQ(app.m_nPort, 4);
    EXPECT_EQ(app.GetMainWnd()->GetPaneText(app.GetMainWnd()->m_nPanePort),
              QStringLiteral("COM4已打开，波特率为9600bps"));
    // B9600 is the termios speed constant; the served end of the pair sees the configured baud
    // applied to the opened device.
    EXPECT_EQ(served.Speed(), B9600);
    // Clears the device recorded for port 4, so later tests in the same process don't open this
    // run's device.
    SetPortDevice(4, "");
}

// Points XDG_CONFIG_HOME at a temporary folder and expects the program's rule to give
// <folder>/quorix/, the same as Qt's GenericConfigLocation. With the variable unset, both must
// again agree on the default.
TEST(SettingsLocation, UserFolderAgreesWithTheQtFreeRule) {
    TestApp();
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    const auto qtFolder = [] {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                   .toStdString() +
               "/quorix/";
    };
    EXPECT_EQ(UserSettingsDirectory(), dir.path().toStdString() + "/quorix/");
    EXPECT_EQ(UserSettingsDirectory(), qtFolder());
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserSettingsDirectory(), qtFolder());
    qputenv("XDG_CONFIG_HOME", saved);
}

// Settings saved in the user's folder, which does not exist before the first run, are read
// again at the next start.
TEST_F(AppFixture, UserFolderIsMadeAndReadAtTheNextStart) {
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // A subfolder that does not exist yet stands for a first run, before the user's folder has
    // been made.
    qputenv("XDG_CONFIG_HOME", (config.path() + QStringLiteral("/new")).toLocal8Bit());
    // The test program's own folder holds no Config.ini: the user's folder is used.
    const std::string dir = SettingsFolder();
    // The folder has to exist before settings can be saved in it.
    ASSERT_TRUE(MakePrivateFolder(dir));
    // The environment is restored before the assertions, so a failing ASSERT cannot leave the
    // variable pointing at the temporary folder for later tests.
    qputenv("XDG_CONFIG_HOME", saved);
    ASSERT_EQ(dir, config.path().toStdString() + "/new/quorix/");
    ASSERT_TRUE(QDir(QString::fromStdString(dir)).exists());

    std::string error;
    ASSERT_TRUE(SavePortSettings(dir, 7, 38400, &error)) << error;
    // No start options are given, so the port and baud can only come from the file saved just
    // above.
    CQuorixApp app(dir);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.m_nPort, 7);
    EXPECT_EQ(app.m_nBaud, 38400);
}

TEST(QtTexts, DialogButtonsAndTheSaveDialogSpeakChinese) {
    QApplication* app = TestApp();
    // After this, Qt's own button and dialog texts and the default locale are Chinese.
    ASSERT_TRUE(InstallQtTranslations(app));
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Ok |
                         QDialogButtonBox::Cancel);
    // The (&Y) part is the keyboard accelerator that Qt's translation keeps in the text.
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), QStringLiteral("否(&N)"));
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

    QFileDialog dialog;
    // Without this, the platform's native dialog could be used, which has no Qt widgets and so no
    // QDialogButtonBox to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QStringList texts;
    for (QAbstractButton* button : buttons->buttons()) {
        texts << button->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("保存(&S)"))) << texts.join(u' ').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join(u' ').toStdString();

    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    // monthName(3) is March, spelled in the Chinese default locale set up by the install.
    EXPECT_EQ(QLocale().monthName(3), QStringLiteral("三月"));

    // Undoes the locale and removes every translator parented to the application, so later tests
    // in the same process see untranslated texts.
    QLocale::setDefault(QLocale::system());
    for (QTranslator* translator : app->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// QDesktopServices::setUrlHandler calls a slot by name, so the receiver needs Q_OBJECT; this is
// also why the file includes its moc output at the end.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

// The help command from a folder without help.doc shows the manual built beside the program
// in the program's own window, on any machine.
TEST_F(AppFixture, HelpWithoutHelpDocShowsTheManual) {
    CMainFrame frame(1, 9600, AppDir());
    UrlRecorder recorder;
    // Every file URL goes to the recorder, so any attempt to open a document is noted and no
    // desktop application is started.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
    QTemporaryDir workDir;
    const QString previous = QDir::currentPath();
    // An empty temporary folder becomes the current folder, so no help.doc is found there.
    ASSERT_TRUE(QDir::setCurrent(workDir.path()));
    BoxRecorder boxes;

    // The toolbar's seventh action and the first entry of the third menu both trigger the help
    // command here.
    frame.GetToolBar()->actions()[6]->trigger();
    // A second time raises the same window.
    frame.menuBar()->actions()[2]->menu()->actions()[0]->trigger();

    // The folder and the URL handler are restored before the checks, so a failed ASSERT leaves
    // neither behind.
    QDir::setCurrent(previous);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(recorder.urls.empty());
    CManualWindow* window = CManualWindow::Current();
    ASSERT_NE(window, nullptr);
    // Exactly one top-level instance shows that the second trigger reused the window and did not
    // open a new one.
    EXPECT_EQ(QApplication::topLevelWidgets().count(window), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorix 用户手册"));
    const QString text = window->Browser()->toPlainText();
    for (const char* part : {"连接仪器", "历史数据", "测试备忘", "dialout", "quorix-sim"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    }
    // The browser's base URL is the manual's own file, so relative links and images in it resolve
    // beside it.
    EXPECT_EQ(window->Browser()->document()->baseUrl(),
              QUrl::fromLocalFile(QStringLiteral(QUORIX_TEST_MANUAL)));
    // Closed so the window does not stay open for the next test.
    window->close();
}

// help.doc goes to the desktop's application for it through xdg-open, which Qt uses on X11
// only (its offscreen platform opens nothing): these run as tests of their own under a
// virtual X server, each in a process of its own, since Qt keeps the opener it found.
class HelpOnX11 : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // On any platform other than xcb, Qt would not run xdg-open, so the test is skipped there.
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "needs X11 (run by the app_help_x11_* tests)";
        }
        m_path = qgetenv("PATH");
        ASSERT_TRUE(m_bin.isValid());
        ASSERT_TRUE(m_work.isValid());
        // The temporary bin folder becomes the whole PATH, so the only xdg-open found is the one a
        // test writes, or none at all.
        qputenv("PATH", m_bin.path().toLocal8Bit());
        m_previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_work.path()));
        WriteFile(HelpDoc().toStdString(), "help");
    }
    void TearDown() override {
        // m_path stays null when SetUp was skipped before it was saved, and then there is nothing
        // to restore.
        if (!m_path.isNull()) {
            qputenv("PATH", m_path);
            QDir::setCurrent(m_previousDir);
        }
    }
    QString HelpDoc() const { return m_work.path() + QStringLiteral("/help.doc"); }

    QTemporaryDir m_bin;   // the only folder on the PATH
    QTemporaryDir m_work;  // the current folder, with a help.doc
    // The PATH before SetUp replaced it.
    QByteArray m_path;
    // The current folder before SetUp moved into m_work.
    QString m_previousDir;
};

TEST_F(HelpOnX11, HandsHelpDocToXdgOpen) {
    // An xdg-open that notes what it was asked to open.
    const std::string note = m_bin.path().toStdString() + "/opened";
    const std::string opener = m_bin.path().toStdString() + "/xdg-open";
    // The script writes to a .tmp file and then renames it, so the wait loop never sees the note
    // half written.
    WriteFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + note + ".tmp' && /bin/mv '" + note +
                          ".tmp' '" + note + "'\n");
    // owner_all includes execute permission, which lets the script run as a program.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    CMainFrame frame(1, 9600, AppDir());
    BoxRecorder boxes;

    frame.GetToolBar()->actions()[6]->trigger();

    // The opener runs outside the test, so the test polls up to 1000 times at 10 ms each, about
    // ten seconds, for the note to appear.
    for (int i = 0; i < 1000 && !std::filesystem::exists(note); ++i) {
        QTest::qWait(10);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    ASSERT_TRUE(std::filesystem::exists(note));
    // The opener receives a URL; turned back into a local path, it must be the help.doc in the
    // current folder.
    EXPECT_EQ(QUrl(QString::fromStdString(ReadFile(note))).toLocalFile(), HelpDoc());
}

TEST_F(HelpOnX11, SaysSoWhenNothingCanOpenIt) {
    CMainFrame frame(1, 9600, AppDir());
    BoxRecorder boxes;

    // m_bin holds no xdg-open in this test, so opening fails and exactly one message box is
    // expected.
    frame.GetToolBar()->actions()[6]->trigger();

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("系统提示"));
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("无法打开帮助文档 ") + HelpDoc()))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(QStringLiteral("xdg-utils")));
}

TEST(HelpDocument, HelpDocFirstThenTheInstalledManual) {
    TestApp();
    QTemporaryDir work;
    QTemporaryDir prefix;  // an installation: bin/ and share/quorix/manual.html
    QTemporaryDir noData;
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // Both data variables point at an empty folder, so no manual installed elsewhere on the
    // machine can be found.
    qputenv("XDG_DATA_DIRS", noData.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", noData.path().toLocal8Bit());
    const QString bin = prefix.path() + QStringLiteral("/bin/");
    const QString manual = prefix.path() + QStringLiteral("/share/quorix/manual.html");
    QDir().mkpath(bin);

    // With no help.doc and no installed manual, the result is an empty QString.
    EXPECT_EQ(HelpDocumentPath(work.path(), bin), QString());
    QDir().mkpath(prefix.path() + QStringLiteral("/share/quorix"));
    WriteFile(manual.toStdString(), "<html></html>");
    // The manual is found under share/quorix beside the bin folder that was passed in.
    EXPECT_EQ(HelpDocumentPath(work.path(), bin), manual);
    WriteFile((work.path() + QStringLiteral("/help.doc")).toStdString(), "doc");
    // Once help.doc exists in the work folder it is chosen, even though the manual is still
    // present.
    EXPECT_EQ(HelpDocumentPath(work.path(), bin), work.path() + QStringLiteral("/help.doc"));

    // Restores both variables so later tests see the original data folders.
    qputenv("XDG_DATA_DIRS", dataDirs);
    qputenv("XDG_DATA_HOME", dataHome);
}

}  // namespace

#include "StartupTest.moc"

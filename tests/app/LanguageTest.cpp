// The window in both languages of the user interface: toolbar, menus, status bar, message
// boxes, the settings dialog, the about box, the command line and the manual the help command
// opens; and the language menu that saves the choice of the next start.

#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <vector>

#include "app/CommandLine.h"
#include "app/MainFrame.h"
#include "app/Translations.h"
#include "app/dialogs/AboutDlg.h"
#include "app/dialogs/ComDlg.h"
#include "app/dialogs/HelpDocument.h"
#include "settings/Language.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/qt/LanguageScope.h"

namespace {

// Expected texts of one interface language, one field per place the tests read.
struct WindowTexts {
    const char* name;
    UiLanguage language;
    QStringList toolbar;  // captions, separators left out
    QStringList menus;
    // The empty third entry is the separator's text.
    QStringList viewMenu;  // with the language menu the program adds
    QStringList languageMenu;
    // Expected texts of pane 0, the port pane and the device pane.
    QString ready, noPort, noDevice;
    QString caption;  // of the program's message boxes
    QString configureFirst;
    QString connected, deviceConnected, disconnect;
    QString languageSaved;
    QStringList settingsDialog;  // title, then the texts of its items in order
    QString aboutTitle, aboutProduct;
    QString langError;
    QString manual;  // file name of the manual the help command opens
};

// The language menu keeps "中文" and "English" in both tables; only the system-default entry is
// translated.
const WindowTexts kChinese = {
    "Chinese",
    UiLanguage::Chinese,
    {"连接设备", "通讯设置", "保存", "打印", "帮助", "退出"},
    {"文件(&F)", "视图(&V)", "帮助(&H)"},
    {"工具栏(&T)", "状态栏(&S)", "", "语言(&G)"},
    {"跟随系统", "中文", "English"},
    QStringLiteral("就绪"),
    QStringLiteral("没有连接串口"),
    QStringLiteral("没有连接设备"),
    QStringLiteral("系统提示"),
    QStringLiteral("请先进行端口配置"),
    QStringLiteral("连接成功"),
    QStringLiteral("设备连接成功"),
    QStringLiteral("断开连接"),
    QStringLiteral("语言设置已保存，重新启动程序后生效。"),
    {"通讯设置", "确定", "取消", "通讯设置", "串\u3000口", "波特率"},
    QStringLiteral("关于 vurarerizi"),
    QStringLiteral("接地网接地阻抗测试仪上位机"),
    QStringLiteral("quorix: --lang 应为 zh_CN 或 en，而不是“fr”\n请用 --help 查看用法。\n"),
    QStringLiteral("manual.html"),
};

const WindowTexts kEnglish = {
    "English",
    UiLanguage::English,
    {"Connect", "Port settings", "Save", "Print", "Help", "Exit"},
    {"&File", "&View", "&Help"},
    {"&Toolbar", "&Status Bar", "", "&Language"},
    {"System default", "中文", "English"},
    QStringLiteral("Ready"),
    QStringLiteral("No serial port open"),
    QStringLiteral("No instrument connected"),
    QStringLiteral("System message"),
    QStringLiteral("Please set up the port first"),
    QStringLiteral("Connected"),
    QStringLiteral("Instrument connected"),
    QStringLiteral("Disconnect"),
    QStringLiteral("The language setting has been saved; it takes effect when the program is "
                   "started again."),
    {"Port settings", "OK", "Cancel", "Port settings", "Port", "Baud"},
    QStringLiteral("About vurarerizi"),
    QStringLiteral("Earthing impedance tester host"),
    QStringLiteral("quorix: --lang must be zh_CN or en, not \"fr\"\nSee --help for the usage.\n"),
    QStringLiteral("manual.en.html"),
};

// gtest prints the parameter by its name.
void PrintTo(const WindowTexts& texts, std::ostream* os) {
    *os << texts.name;
}

// Action texts in order; separators give empty strings.
QStringList Texts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions) {
        texts << action->text();
    }
    return texts;
}

// No port of the machine is reached: the frame is made with port 0.
class WindowLanguage : public AppFixture, public ::testing::WithParamInterface<WindowTexts> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The scope lasts until TearDown; Ready fails the setup when quorix_en.qm cannot be found.
        m_scope = std::make_unique<LanguageScope>(GetParam().language);
        ASSERT_TRUE(m_scope->Ready(GetParam().language)) << "quorix_en.qm not found";
    }
    void TearDown() override {
        // The scope ends before the base fixture's teardown.
        m_scope.reset();
        AppFixture::TearDown();
    }
    std::unique_ptr<LanguageScope> m_scope;
};

TEST_P(WindowLanguage, ToolbarMenusStatusBarAndMessages) {
    const WindowTexts& t = GetParam();
    CMainFrame frame(0, 9600, AppDir());
    // Appends the language submenu to the View menu as its fourth action (index 3), after a
    // separator.
    frame.AddLanguageMenu();

    QStringList toolbar;
    for (const QAction* action : frame.GetToolBar()->actions()) {
        if (!action->isSeparator()) {
            toolbar << action->text();
        }
    }
    EXPECT_EQ(toolbar, t.toolbar);
    const QList<QAction*> menus = frame.menuBar()->actions();
    EXPECT_EQ(Texts(menus), t.menus);
    EXPECT_EQ(Texts(menus[1]->menu()->actions()), t.viewMenu);
    EXPECT_EQ(Texts(menus[1]->menu()->actions()[3]->menu()->actions()), t.languageMenu);

    EXPECT_EQ(frame.GetPaneText(0), t.ready);
    EXPECT_EQ(frame.GetPaneText(frame.m_nPanePort), t.noPort);
    EXPECT_EQ(frame.GetPaneText(frame.m_nPaneDevice), t.noDevice);

    BoxRecorder boxes;
    // With no port open, connecting shows the configure-first box and nothing more.
    frame.OnConnect();  // no port open
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, t.caption);
    EXPECT_EQ(boxes.Boxes()[0].text, t.configureFirst);

    // The instrument's answer to the connect command: connected, the button disconnects.
    frame.OnConnectAck(std::vector<uint8_t>(24, 0));
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, t.connected);
    EXPECT_EQ(frame.GetPaneText(frame.m_nPaneDevice), t.deviceConnected);
    EXPECT_EQ(frame.GetToolBarButtonText(0), t.disconnect);
}

TEST_P(WindowLanguage, LanguageMenuSavesTheChoiceOfTheNextStart) {
    const WindowTexts& t = GetParam();
    CMainFrame frame(0, 9600, AppDir());
    frame.AddLanguageMenu();
    const QList<QAction*> choices =
        frame.menuBar()->actions()[1]->menu()->actions()[3]->menu()->actions();
    ASSERT_EQ(choices.size(), 3);
    // With no language.ini the first choice, the system default, is checked.
    EXPECT_TRUE(choices[0]->isChecked());  // nothing saved: the system decides

    BoxRecorder boxes;
    // The third choice is English and writes "language=en\n" to language.ini in AppDir().
    choices[2]->trigger();
    EXPECT_EQ(ReadFile(AppDir() + "language.ini"), "language=en\n");
    EXPECT_EQ(LoadLanguage(AppDir()), UiLanguage::English);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, t.languageSaved);
    // The window keeps its language until the next start.
    EXPECT_EQ(frame.GetPaneText(0), t.ready);

    // The second choice saves Chinese; the first removes the saved choice, so LoadLanguage returns
    // nullopt.
    choices[1]->trigger();
    EXPECT_EQ(LoadLanguage(AppDir()), UiLanguage::Chinese);
    choices[0]->trigger();
    EXPECT_EQ(LoadLanguage(AppDir()), std::nullopt);

    // A new window shows the saved choice checked.
    ASSERT_TRUE(SaveLanguage(AppDir(), UiLanguage::English, nullptr));
    CMainFrame next(0, 9600, AppDir());
    next.AddLanguageMenu();
    EXPECT_TRUE(
        next.menuBar()->actions()[1]->menu()->actions()[3]->menu()->actions()[2]->isChecked());
}

TEST_P(WindowLanguage, DialogsCommandLineAndManual) {
    const WindowTexts& t = GetParam();
    CMainFrame frame(0, 9600, AppDir());
    CComDlg dialog(&frame, &frame);
    // Children come in creation order: buttons, group, then labels, matching settingsDialog.
    QStringList settings{dialog.windowTitle()};
    for (QObject* child : dialog.children()) {
        if (auto* button = qobject_cast<QPushButton*>(child)) {
            settings << button->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(child)) {
            settings << group->title();
        } else if (auto* label = qobject_cast<QLabel*>(child)) {
            settings << label->text();
        }
    }
    EXPECT_EQ(settings, t.settingsDialog);
    // Every caption fits its control, in the dialogs' own units.
    CAboutDlg aboutBox(&frame, QStringLiteral("/home/user/.config/quorix/Config.ini"));
    for (const QDialog* box : std::initializer_list<const QDialog*>{&dialog, &aboutBox}) {
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->wordWrap()) {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                    << label->text().toStdString();
            }
        }
        for (const QPushButton* button : box->findChildren<QPushButton*>()) {
            // Six pixels of the width are left for the button's frame.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 6)
                << button->text().toStdString();
        }
    }

    // With an empty path the about box still shows the product line.
    CAboutDlg about(&frame, QString());
    EXPECT_EQ(about.windowTitle(), t.aboutTitle);
    QStringList labels;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        labels << label->text();
    }
    EXPECT_TRUE(labels.contains(t.aboutProduct)) << labels.join(u'|').toStdString();

    StartOptions options;
    // An unknown --lang value ends the final pass with exit code 2 and an error in the current
    // language.
    const CommandLineResult result =
        ParseCommandLine({QStringLiteral("quorix"), QStringLiteral("--lang"), QStringLiteral("fr")},
                         CommandLinePass::Final, QStringLiteral("Config.ini"), &options);
    EXPECT_EQ(result.nExitCode, 2);
    EXPECT_EQ(result.strError, t.langError);

    // The manual of the language, built beside the program's folder.
    const QString manual = InstalledManualPath(QStringLiteral(QUORIX_TEST_BIN_DIR));
    EXPECT_TRUE(manual.endsWith(QStringLiteral("/share/quorix/") + t.manual))
        << manual.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, WindowLanguage, ::testing::Values(kChinese, kEnglish),
                         [](const ::testing::TestParamInfo<WindowTexts>& info) {
                             return std::string(info.param.name);
                         });

// LanguageArgument reads --lang before the full parser: both "--lang X" and "--lang=X" work, a
// locale such as en_GB.UTF-8 maps to English, and an unknown or missing value or one after "--"
// gives nullopt.
TEST(LanguageArgumentTest, ReadsTheLangOptionBeforeTheParser) {
    const struct {
        QStringList arguments;
        std::optional<UiLanguage> language;
    } cases[] = {
        {{"quorix"}, std::nullopt},
        {{"quorix", "--lang", "en"}, UiLanguage::English},
        {{"quorix", "--lang=zh_CN"}, UiLanguage::Chinese},
        {{"quorix", "--port", "COM2", "--lang", "en_GB.UTF-8"}, UiLanguage::English},
        {{"quorix", "--lang", "fr"}, std::nullopt},  // the parser reports it
        {{"quorix", "--lang"}, std::nullopt},
        {{"quorix", "--", "--lang", "en"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageArgument(c.arguments), c.language)
            << c.arguments.join(u' ').toStdString();
    }
}

}  // namespace

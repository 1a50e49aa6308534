// Where the archive lives: the command line, the environment, the server set in the
// program, the data folder, and beside Config.ini in portable use; and the start-up that
// opens it.

#include "app/ArchiveLocation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QTemporaryDir>

#include "app/ArchiveController.h"
#include "app/MainFrame.h"
#include "app/QuorixApp.h"
#include "archive/Archive.h"
#include "archive/ArchiveKeeper.h"
#include "tests/app/AppTestSupport.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace {

class ArchiveLocationTest : public ::testing::Test {
protected:
    // Every archive path falls under a temporary data folder. QUORIX_ARCHIVE is cleared because it
    // would override the folder and server settings tested here.
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(m_data.isValid());
        ASSERT_TRUE(m_app.isValid());
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        qunsetenv("QUORIX_ARCHIVE");
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    std::string AppDir() const { return m_app.path().toStdString() + "/"; }

    QTemporaryDir m_data;
    QTemporaryDir m_app;
};

TEST_F(ArchiveLocationTest, ArgumentForms) {
    struct Case {
        QStringList args;
        QString expected;
    };
    // The value is read either as the next argument or after "=". The result is empty when the
    // value is missing or no option follows the program name.
    const std::vector<Case> cases = {
        {{"quorix", "--archive", "/tmp/a.sqlite"}, "/tmp/a.sqlite"},
        {{"quorix", "--archive=postgresql://u@h/db"}, "postgresql://u@h/db"},
        {{"quorix", "--archive"}, ""},  // no value
        {{"quorix"}, ""},
        {{"--archive", "x"}, ""},  // the program's own name is never an option
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArchiveArgument(c.args), c.expected) << c.args.join(' ').toStdString();
    }
}

TEST_F(ArchiveLocationTest, DataFolderUnlessPortable) {
    // Without Config.ini in the program folder, the archive goes to <XDG_DATA_HOME>/quorix.
    EXPECT_EQ(ArchiveFolder(AppDir()), QDir(m_data.path()).filePath("quorix"));
    QFile config(QDir(m_app.path()).filePath("Config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.close();
    // An empty Config.ini is enough for portable use: the archive moves beside it.
    EXPECT_EQ(ArchiveFolder(AppDir()), QDir(m_app.path()).absolutePath());
}

TEST_F(ArchiveLocationTest, TargetByPrecedence) {
    const QStringList none = {"quorix"};
    // Precedence from lowest to highest: the file in the data folder, then the saved server, then
    // QUORIX_ARCHIVE, then --archive.
    EXPECT_EQ(ArchiveTarget(none, AppDir()), ArchiveFileIn(QDir(m_data.path()).filePath("quorix")));

    ASSERT_TRUE(SaveArchiveServer(AppDir(), "postgresql://team@server/quorix"));
    EXPECT_EQ(LoadArchiveServer(AppDir()), "postgresql://team@server/quorix");
    EXPECT_EQ(ArchiveTarget(none, AppDir()), "postgresql://team@server/quorix");

    qputenv("QUORIX_ARCHIVE", "/env/archive.sqlite");
    EXPECT_EQ(ArchiveTarget(none, AppDir()), "/env/archive.sqlite");
    EXPECT_EQ(ArchiveTarget({"quorix", "--archive", "/arg.sqlite"}, AppDir()), "/arg.sqlite");
    qunsetenv("QUORIX_ARCHIVE");

    // Clearing the server goes back to the local file.
    ASSERT_TRUE(SaveArchiveServer(AppDir(), ""));
    EXPECT_EQ(ArchiveTarget(none, AppDir()), ArchiveFileIn(QDir(m_data.path()).filePath("quorix")));
}

}  // namespace

namespace {

class ArchiveStartUpTest : public AppFixture {
protected:
    // A QUORIX_ARCHIVE set by a test would otherwise reach the tests that follow.
    void TearDown() override { qunsetenv("QUORIX_ARCHIVE"); }
};

TEST_F(ArchiveStartUpTest, OpensTheArchiveInTheDataFolder) {
    qunsetenv("QUORIX_ARCHIVE");
    // Catches the message boxes opened during start-up; none are expected when the local archive
    // opens.
    BoxRecorder boxes;
    CQuorixApp app(AppDir());
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.GetMainWnd()->GetArchive(), nullptr);
    const QString expected = ArchiveFileIn(QDir(m_dataDir.path()).filePath("quorix"));
    EXPECT_EQ(app.GetMainWnd()->GetArchive()->Keeper()->Target(), expected);
    EXPECT_TRUE(QFile::exists(expected));
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ArchiveStartUpTest, AServerAwayAtStartIsToldAndMeasurementsAreQueued) {
    // No server listens in this socket folder.
    qputenv("QUORIX_ARCHIVE",
            ("postgresql://nobody@/quorix?host=" + m_appDir.path()).toLocal8Bit());
    BoxRecorder boxes;
    CQuorixApp app(AppDir());
    ASSERT_TRUE(app.InitInstance());
    CArchiveController* archive = app.GetMainWnd()->GetArchive();
    ASSERT_NE(archive, nullptr);
    // The keeper still exists, offline, rather than the archive being dropped.
    EXPECT_TRUE(archive->Keeper()->IsOffline());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("连接已断开")))
        << boxes.Texts()[0].toStdString();
    ArchiveEntry e = SampleEntry(QStringLiteral("x"), Day(2025, 1, 1), 1);
    EXPECT_TRUE(archive->Keeper()->Keep(e));
    // An entry kept while the server is away waits in the queue.
    EXPECT_EQ(archive->Keeper()->Pending(), 1);
    QCoreApplication::processEvents();
    // Running the queued events after Keep brings no second box.
    EXPECT_EQ(boxes.Texts().size(), 1u);  // told once
}

TEST_F(ArchiveStartUpTest, TheServerSettingIsCheckedAndKeptForTheNextStart) {
    qunsetenv("QUORIX_ARCHIVE");
    BoxRecorder boxes;
    CQuorixApp app(AppDir());
    ASSERT_TRUE(app.InitInstance());
    CArchiveController* archive = app.GetMainWnd()->GetArchive();
    ASSERT_NE(archive, nullptr);

    // The answer is queued before OnArchiveServer, whose input dialog blocks in exec until the
    // timer action fills it in and accepts it.
    const auto answer = [](const QString& text) {
        OnNextModal<QInputDialog>([text](QInputDialog* dialog) {
            dialog->setTextValue(text);
            dialog->accept();
        });
    };
    answer(QStringLiteral("mysql://team@server/quorix"));
    archive->OnArchiveServer();
    EXPECT_EQ(LoadArchiveServer(AppDir()), QString());
    answer(QStringLiteral("  postgresql://team@server/quorix "));
    archive->OnArchiveServer();
    // Blanks around the address are trimmed before saving.
    EXPECT_EQ(LoadArchiveServer(AppDir()), QStringLiteral("postgresql://team@server/quorix"));
    EXPECT_EQ(ArchiveTarget({"quorix"}, AppDir()),
              QStringLiteral("postgresql://team@server/quorix"));
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[0], QStringLiteral("地址应以 postgresql:// 开头"));
    EXPECT_EQ(boxes.Texts()[1], QStringLiteral("档案服务器设置已保存，重新启动程序后生效。"));
}

TEST_F(ArchiveStartUpTest, AnArchiveThatCannotOpenIsToldAndTheProgramRuns) {
    // A plain file stands where the archive's folder would have to be, so the archive cannot be
    // created.
    const QString blocker = QDir(m_appDir.path()).filePath("not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("QUORIX_ARCHIVE", (blocker + "/archive.sqlite").toLocal8Bit());
    BoxRecorder boxes;
    CQuorixApp app(AppDir());
    // InitInstance still succeeds: the program runs without an archive and shows a single message
    // about it.
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.GetMainWnd()->GetArchive(), nullptr);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("测量档案无法打开，本次测量不会存档")))
        << boxes.Texts()[0].toStdString();
}

}  // namespace

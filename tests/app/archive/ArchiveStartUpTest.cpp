// The archive's start-up: the archive opened from the data folder, a server away at start,
// the server setting checked and kept, an archive that cannot open.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QTemporaryDir>

#include "app/MainFrame.h"
#include "app/QuorixApp.h"
#include "app/archive/ArchiveController.h"
#include "archive/Archive.h"
#include "archive/ArchiveKeeper.h"
#include "settings/ArchiveLocation.h"
#include "tests/app/AppTestSupport.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace {

// The fixture from AppFixture supplies m_appDir, m_dataDir and AppDir(). TearDown clears
// QUORIX_ARCHIVE so that a test which set it leaves no effect on the next one.
class ArchiveStartUpTest : public AppFixture {
protected:
    void TearDown() override { qunsetenv("QUORIX_ARCHIVE"); }
};

TEST_F(ArchiveStartUpTest, OpensTheArchiveInTheDataFolder) {
    qunsetenv("QUORIX_ARCHIVE");
    BoxRecorder boxes;
    CQuorixApp app(AppDir());
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.GetMainWnd()->GetArchive(), nullptr);
    // With QUORIX_ARCHIVE unset, the archive lives in the "quorix" folder of the data folder, and
    // the file exists once start-up is done.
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
    EXPECT_TRUE(archive->Keeper()->IsOffline());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("连接已断开")))
        << boxes.Texts()[0].toStdString();
    ArchiveEntry e = SampleEntry(QStringLiteral("x"), Day(2025, 1, 1), 1);
    // Keep still succeeds while the server is away: the measurement waits in the queue, giving one
    // pending entry.
    EXPECT_TRUE(archive->Keeper()->Keep(e));
    EXPECT_EQ(archive->Keeper()->Pending(), 1);
    QCoreApplication::processEvents();
    // After pending events run, no second box appears for the same outage.
    EXPECT_EQ(boxes.Texts().size(), 1u);  // told once
}

TEST_F(ArchiveStartUpTest, TheServerSettingIsCheckedAndKeptForTheNextStart) {
    qunsetenv("QUORIX_ARCHIVE");
    BoxRecorder boxes;
    CQuorixApp app(AppDir());
    ASSERT_TRUE(app.InitInstance());
    CArchiveController* archive = app.GetMainWnd()->GetArchive();
    ASSERT_NE(archive, nullptr);

    const auto answer = [](const QString& text) {
        OnNextModal<QInputDialog>([text](QInputDialog* dialog) {
            dialog->setTextValue(text);
            dialog->accept();
        });
    };
    // A non-postgresql address is refused with a box, and nothing is stored, so the saved server
    // stays empty.
    answer(QStringLiteral("mysql://team@server/quorix"));
    archive->OnArchiveServer();
    EXPECT_EQ(LoadArchiveServer(AppDir()), "");
    // Spaces around the address are trimmed before it is stored.
    answer(QStringLiteral("  postgresql://team@server/quorix "));
    archive->OnArchiveServer();
    EXPECT_EQ(LoadArchiveServer(AppDir()), "postgresql://team@server/quorix");
    // With an empty first argument, ArchiveTarget falls back to the stored server address.
    EXPECT_EQ(ArchiveTarget("", AppDir()), "postgresql://team@server/quorix");
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[0], QStringLiteral("地址应以 postgresql:// 开头"));
    EXPECT_EQ(boxes.Texts()[1], QStringLiteral("档案服务器设置已保存，重新启动程序后生效。"));
}

TEST_F(ArchiveStartUpTest, AnArchiveThatCannotOpenIsToldAndTheProgramRuns) {
    // A plain file stands where a folder is needed, so the archive path beneath it cannot be
    // created. InitInstance still succeeds and the main window has no archive.
    const QString blocker = QDir(m_appDir.path()).filePath("not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("QUORIX_ARCHIVE", (blocker + "/archive.sqlite").toLocal8Bit());
    BoxRecorder boxes;
    CQuorixApp app(AppDir());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.GetMainWnd()->GetArchive(), nullptr);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("测量档案无法打开，本次测量不会存档")))
        << boxes.Texts()[0].toStdString();
}

}  // namespace

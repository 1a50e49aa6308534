// Where the archive lives: the command line, the environment, the server set in the
// program, the data folder, and beside Config.ini in portable use.

#include "app/ArchiveLocation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "archive/Archive.h"
#include "tests/app/AppTestSupport.h"

namespace {

class ArchiveLocationTest : public ::testing::Test {
protected:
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
    EXPECT_EQ(ArchiveFolder(AppDir()), QDir(m_data.path()).filePath("quorix"));
    QFile config(QDir(m_app.path()).filePath("Config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.close();
    EXPECT_EQ(ArchiveFolder(AppDir()), QDir(m_app.path()).absolutePath());
}

TEST_F(ArchiveLocationTest, TargetByPrecedence) {
    const QStringList none = {"quorix"};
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

// Where the archive lives: the command line, the environment, the server set in the
// program, the data folder, and beside Config.ini in portable use; archive.ini as a file.

#include "settings/ArchiveLocation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>

namespace {

class ArchiveLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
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

TEST_F(ArchiveLocationTest, DataFolderUnlessPortable) {
    EXPECT_EQ(ArchiveFolder(AppDir()), QDir(m_data.path()).filePath("quorix").toStdString());
    QFile config(QDir(m_app.path()).filePath("Config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.close();
    EXPECT_EQ(ArchiveFolder(AppDir()), QDir(m_app.path()).absolutePath().toStdString());
}

// Config.ini in the user's settings folder is no portable use: the archive stays data.
TEST_F(ArchiveLocationTest, UserSettingsFolderKeepsTheArchiveInTheDataFolder) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString settings = QDir(config.path()).filePath("quorix");
    ASSERT_TRUE(QDir().mkpath(settings));
    QFile file(QDir(settings).filePath("Config.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(ArchiveFolder(settings.toStdString() + "/"),
              QDir(m_data.path()).filePath("quorix").toStdString());
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(ArchiveLocationTest, TargetByPrecedence) {
    const std::string none;
    const std::string local = m_data.path().toStdString() + "/quorix/archive.sqlite";
    EXPECT_EQ(ArchiveTarget(none, AppDir()), local);

    ASSERT_TRUE(SaveArchiveServer(AppDir(), "postgresql://team@server/quorix", nullptr));
    EXPECT_EQ(LoadArchiveServer(AppDir()), "postgresql://team@server/quorix");
    EXPECT_EQ(ArchiveTarget(none, AppDir()), "postgresql://team@server/quorix");

    qputenv("QUORIX_ARCHIVE", "/env/archive.sqlite");
    EXPECT_EQ(ArchiveTarget(none, AppDir()), "/env/archive.sqlite");
    EXPECT_EQ(ArchiveTarget("/arg.sqlite", AppDir()), "/arg.sqlite");
    qunsetenv("QUORIX_ARCHIVE");

    // Clearing the server goes back to the local file.
    ASSERT_TRUE(SaveArchiveServer(AppDir(), "", nullptr));
    EXPECT_EQ(ArchiveTarget(none, AppDir()), local);
}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A server URL with a password is never stored; the file and its folder are the user's alone.
TEST_F(ArchiveLocationTest, APasswordIsRefusedAndTheFileIsPrivate) {
    struct Case {
        std::string url;
        bool password;
    };
    const std::vector<Case> cases = {
        {"postgresql://team:secret@server/quorix", true},
        {"postgres://team:s%40cret@server:5432/quorix", true},
        {"postgresql://team@server/quorix?password=secret", true},
        {"postgresql://team@server/quorix?sslmode=require&password=x", true},
        {"postgresql://team@server:5432/quorix", false},
        {"postgresql://server/quorix?host=/run/postgresql", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasPassword(c.url), c.password) << c.url;
        std::string error;
        EXPECT_EQ(SaveArchiveServer(AppDir(), c.url, &error), !c.password) << c.url;
        if (c.password) {
            EXPECT_NE(error.find("~/.pgpass"), std::string::npos) << error;
            EXPECT_EQ(ReadAll(ArchiveFolder(AppDir()) + "/archive.ini").find("secret"),
                      std::string::npos);
        }
    }
    struct stat file {};
    ASSERT_EQ(stat((ArchiveFolder(AppDir()) + "/archive.ini").c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(stat(ArchiveFolder(AppDir()).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// archive.ini as QSettings wrote it is still read, and its other keys survive a save.
TEST_F(ArchiveLocationTest, ReadsAndKeepsWhatQSettingsWrote) {
    const std::string folder = ArchiveFolder(AppDir());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    {
        std::ofstream ini(folder + "/archive.ini", std::ios::binary);
        ini << "[General]\r\nserver=\"postgresql://team@server/quorix?host=a,b\"\r\n"
               "other=1\r\n\r\n[window]\r\nsize=3\r\n";
    }
    EXPECT_EQ(LoadArchiveServer(AppDir()), "postgresql://team@server/quorix?host=a,b");
    ASSERT_TRUE(SaveArchiveServer(AppDir(), "postgresql://u@h/db", nullptr));
    EXPECT_EQ(LoadArchiveServer(AppDir()), "postgresql://u@h/db");
    const std::string content = ReadAll(folder + "/archive.ini");
    EXPECT_NE(content.find("other=1"), std::string::npos) << content;
    EXPECT_NE(content.find("[window]\nsize=3"), std::string::npos) << content;
    ASSERT_TRUE(SaveArchiveServer(AppDir(), "", nullptr));
    EXPECT_EQ(LoadArchiveServer(AppDir()), "");
    EXPECT_NE(ReadAll(folder + "/archive.ini").find("other=1"), std::string::npos);
}

}  // namespace

// Config.ini: parsing, reading, writing, and the executable's directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/PortSettings.h"
#include "settings/SettingsFolder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {
struct ParseCase {
    const char* name;
    std::string content;
    bool found;
    int port;
    int baud;
};

class ParsePortSettingsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePortSettingsTest, ReadsPortAndBaud) {
    const ParseCase& c = GetParam();
    int port = 1;
    int baud = 9600;
    EXPECT_EQ(ParsePortSettings(c.content, &port, &baud), c.found);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(baud, c.baud);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, ParsePortSettingsTest,
    ::testing::Values(
        ParseCase{"plain", "5;19200", true, 5, 19200},
        ParseCase{"crlf", "5;19200\r\n", true, 5, 19200},
        ParseCase{"no_semicolon", "5", false, 1, 9600}, ParseCase{"empty", "", false, 1, 9600},
        ParseCase{"semicolon_only", ";", true, 0, 0},
        ParseCase{"leading_blanks", " 7; 4800", true, 7, 4800},
        ParseCase{"tabs_and_newlines", "\t\n3;\r\n 115200", true, 3, 115200},
        ParseCase{"signs", "-2;+300", true, -2, 300},
        ParseCase{"trailing_text", "12abc;9600baud;x", true, 12, 9600},
        ParseCase{"letters_first", "COM3;fast", true, 0, 0},
        ParseCase{"overflow_clamped", "99999999999;-99999999999", true, INT_MAX, INT_MIN},
        ParseCase{"zero_byte_ends_text", "4\0;600"s, false, 1, 9600},
        ParseCase{"semicolon_at_byte_1024", std::string(1023, ' ') + ";600", true, 0, 0},
        ParseCase{"semicolon_beyond_1024", std::string(1024, ' ') + "3;600", false, 1, 9600}),
    [](const auto& info) { return std::string(info.param.name); });

class PortSettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorix-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = std::string(pattern) + "/";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Content() const {
        std::ifstream file(m_dir + "Config.ini", std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    static void WriteFileAt(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

    std::string m_dir;
};

TEST_F(PortSettingsFileTest, MissingFileKeepsValues) {
    int port = 1;
    int baud = 9600;
    LoadPortSettings(m_dir, &port, &baud);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(baud, 9600);
}

TEST_F(PortSettingsFileTest, WrittenFileReadsBack) {
    std::string error;
    ASSERT_TRUE(SavePortSettings(m_dir, 3, 9600, &error)) << error;
    EXPECT_EQ(Content(), "3;9600");
    // A shorter text replaces a longer one completely.
    ASSERT_TRUE(SavePortSettings(m_dir, 20, 256000, &error)) << error;
    ASSERT_TRUE(SavePortSettings(m_dir, 1, 300, &error)) << error;
    EXPECT_EQ(Content(), "1;300");

    int port = 0;
    int baud = 0;
    LoadPortSettings(m_dir, &port, &baud);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(baud, 300);
}

TEST_F(PortSettingsFileTest, UnwritableFileFailsWithReason) {
    // A folder where the file should be: fails for every user, root included.
    fs::create_directory(m_dir + "Config.ini");
    std::string error;
    EXPECT_FALSE(SavePortSettings(m_dir, 2, 4800, &error));
    // The reason is given in Chinese.
    EXPECT_EQ(error, "同名的文件夹已存在");
    EXPECT_FALSE(SavePortSettings(m_dir + "missing/", 2, 4800, &error));
    EXPECT_EQ(error, "文件或文件夹不存在");
}

// Portable use needs both a Config.ini beside the executable and a folder this process can
// write; anything else sends the settings to the user's folder. (A read-only folder is
// tested as an unprivileged user by the installed-program test: root may write anywhere.)
TEST_F(PortSettingsFileTest, SettingsStayBesideTheExecutableOnlyWithAConfigIni) {
    const std::string user = m_dir + "home/.config/quorix/";
    EXPECT_EQ(ChooseSettingsDirectory(m_dir, user), user);
    WriteFileAt(m_dir + "Config.ini", "3;9600");
    EXPECT_EQ(ChooseSettingsDirectory(m_dir, user), m_dir);
    EXPECT_EQ(ChooseSettingsDirectory(m_dir + "missing/", user), user);
    EXPECT_EQ(ChooseSettingsDirectory("", user), user);
}

TEST(UserSettingsDirectory, FollowsXdgConfigHomeElseHome) {
    struct {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* expected;
    } cases[] = {
        {"/cfg", "/home/op", "/cfg/quorix/"},
        {"/cfg//", "/home/op", "/cfg/quorix/"},
        {"", "/home/op", "/home/op/.config/quorix/"},
        {nullptr, "/home/op/", "/home/op/.config/quorix/"},
        {nullptr, nullptr, ""},
    };
    const std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string xdgValue = savedXdg != nullptr ? savedXdg : "";
    for (const auto& c : cases) {
        c.xdg != nullptr ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home != nullptr ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(UserSettingsDirectory(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    setenv("HOME", savedHome.c_str(), 1);
    savedXdg != nullptr ? setenv("XDG_CONFIG_HOME", xdgValue.c_str(), 1)
                        : unsetenv("XDG_CONFIG_HOME");
}

// The helper program prints what GetAppDirectory answers in its own process.
std::string RunAndCapture(const std::string& program) {
    std::string output;
    FILE* pipe = popen(("'" + program + "'").c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) {
        output.append(buf, n);
    }
    pclose(pipe);
    return output;
}

TEST_F(PortSettingsFileTest, AppDirectoryIsTheExecutablesRealFolder) {
    const std::string helper = QUORIX_APP_DIR_HELPER;
    // A long folder whose names contain the program's name in front of the real file name,
    // reached through a symbolic link.
    const std::string realDir = m_dir + "quorix/Quorix.exe quorix/" + std::string(120, 'd') + "/";
    fs::create_directories(realDir);
    fs::copy_file(helper, realDir + "quorix");
    fs::create_directory_symlink(realDir, m_dir + "link");

    EXPECT_EQ(RunAndCapture(realDir + "quorix"), realDir);
    EXPECT_EQ(RunAndCapture(m_dir + "link/quorix"), realDir);
}
}  // namespace

// Finding LibreOffice at run time, on folders laid out as installations are.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/OfficeLocation.h"

namespace fs = std::filesystem;

namespace {

class OfficeLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/office-location-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    // A program folder: soffice (executable or not) and, unless left out, fundamentalrc.
    std::string Installation(const std::string& name, bool executable = true,
                             bool bootstrap = true) {
        const std::string dir = m_root + "/" + name + "/program";
        fs::create_directories(dir);
        std::ofstream(dir + "/soffice") << "#!/bin/sh\n";
        chmod((dir + "/soffice").c_str(), executable ? 0755 : 0644);
        if (bootstrap) {
            std::ofstream(dir + "/fundamentalrc") << "[Bootstrap]\n";
        }
        return dir;
    }

    std::string Bin(const std::string& name) {
        const std::string dir = m_root + "/" + name;
        fs::create_directories(dir);
        return dir;
    }

    std::string m_root;
};

TEST_F(OfficeLocationTest, PathLinksLeadToTheInstallation) {
    const std::string usr = Installation("usr");
    const std::string bin = Bin("bin");
    fs::create_symlink(usr + "/soffice", bin + "/libreoffice");
    const std::string opt = Installation("libreoffice7.6");

    // PATH first, through the link; the fixed folders only without it.
    EXPECT_EQ(FindOfficeProgramDir({bin, {opt}}), usr);
    EXPECT_EQ(FindOfficeProgramDir({"", {opt}}), opt);
    // Empty entries of PATH are not the current folder.
    EXPECT_EQ(FindOfficeProgramDir({"::", {}}), std::nullopt);
}

TEST_F(OfficeLocationTest, BrokenOrIncompleteInstallationsAreSkipped) {
    const std::string bin = Bin("bin");
    // A link left behind by an installation that has gone.
    fs::create_symlink(m_root + "/gone/program/soffice", bin + "/soffice");
    const std::string notExecutable = Installation("a", false);
    const std::string noBootstrap = Installation("b", true, false);
    const std::string good = Installation("c");

    EXPECT_EQ(FindOfficeProgramDir({bin, {notExecutable, noBootstrap}}), std::nullopt);
    EXPECT_EQ(FindOfficeProgramDir({bin, {notExecutable, noBootstrap, good}}), good);
}

TEST_F(OfficeLocationTest, NewestVersionUnderAPatternWins) {
    Installation("libreoffice7.6");
    const std::string newest = Installation("libreoffice24.2");
    Installation("libreoffice24.8", false);
    EXPECT_EQ(FindOfficeProgramDir({"", {m_root + "/libreoffice*/program"}}), newest);
    EXPECT_EQ(FindOfficeProgramDir({"", {m_root + "/none*/program"}}), std::nullopt);
}

TEST_F(OfficeLocationTest, EachProfileHasItsOwnPipe) {
    const std::string home = m_root + "/home/a";
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    const std::string a = OfficePipeName("/usr/lib/libreoffice/program");
    EXPECT_EQ(a, OfficePipeName("/usr/lib/libreoffice/program"));
    EXPECT_EQ(a.rfind("quorix-print-" + std::to_string(getuid()) + "-", 0), 0u) << a;
    EXPECT_NE(a, OfficePipeName("/opt/libreoffice7.6/program"));
    setenv("XDG_CONFIG_HOME", (m_root + "/home/b/.config").c_str(), 1);
    EXPECT_NE(a, OfficePipeName("/usr/lib/libreoffice/program"));
    // Without XDG_CONFIG_HOME the profile is under HOME.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(a, OfficePipeName("/usr/lib/libreoffice/program"));
}

// The name cannot be worked out from anything another user can see (two fresh profiles of the
// same installation get different names), is kept where only the user can read or change it,
// and a kept file others could have written is not trusted.
TEST_F(OfficeLocationTest, PipeNameIsRandomAndKeptPrivately) {
    const std::string program = "/usr/lib/libreoffice/program";
    setenv("XDG_CONFIG_HOME", (m_root + "/one").c_str(), 1);
    const std::string one = OfficePipeName(program);
    setenv("XDG_CONFIG_HOME", (m_root + "/two").c_str(), 1);
    const std::string two = OfficePipeName(program);
    EXPECT_NE(one, two);
    EXPECT_EQ(one.size(), two.size());

    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(m_root + "/two/quorix")) {
        kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());

    // Made writable for others: a new name replaces it, kept privately again.
    ASSERT_EQ(chmod(kept[0].c_str(), 0666), 0);
    const std::string again = OfficePipeName(program);
    EXPECT_NE(again, two);
    ASSERT_EQ(stat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(OfficePipeName(program), again);
    // A fresh name on demand, kept from then on.
    const std::string fresh = OfficePipeName(program, true);
    EXPECT_NE(fresh, again);
    EXPECT_EQ(OfficePipeName(program), fresh);
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

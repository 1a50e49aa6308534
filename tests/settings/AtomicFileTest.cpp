// Replacing a file whole: the new content in place with the old permissions, or, when the
// write fails half way, the old file byte for byte and nothing left beside it.

#include "settings/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    return names;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorix-atomic-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_path = m_dir + "/Config.ini";
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string m_dir;
    std::string m_path;
};

TEST_F(AtomicFileTest, NewFileIsPrivateAndAReplacedOneKeepsItsStricterPermissions) {
    const mode_t old = umask(022);
    std::string error;
    EXPECT_TRUE(WriteFileAtomically(m_path, "3;9600", 0600, &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_EQ(chmod(m_path.c_str(), 0400), 0);
    EXPECT_TRUE(WriteFileAtomically(m_path, "1;300", 0600, &error)) << error;
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    // One others could read becomes the user's alone.
    ASSERT_EQ(chmod(m_path.c_str(), 0644), 0);
    EXPECT_TRUE(WriteFileAtomically(m_path, "1;300", 0600, &error)) << error;
    umask(old);
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile(m_path), "1;300");
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"Config.ini"});
}

// The write stops after three bytes (a file size limit, as a full disk or an I/O error would
// stop it): the old content stays whole and no temporary file is left.
TEST_F(AtomicFileTest, WriteThatStopsHalfWayKeepsTheOldFile) {
    ASSERT_TRUE(WriteFileAtomically(m_path, "3;9600", 0600, nullptr));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{3, 3};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(2);
        }
        std::string error;
        const bool written = WriteFileAtomically(m_path, "20;256000", 0600, &error);
        _exit(!written && !error.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not reported as failed";
    EXPECT_EQ(ReadFile(m_path), "3;9600");
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"Config.ini"});
}

// A folder at the name is reported; a FIFO there (anyone may make one in a shared folder) never
// receives the settings nor holds the write up: the name gets the file.
TEST_F(AtomicFileTest, FolderAtTheNameIsReportedAndAFifoNeverReceivesTheContent) {
    ASSERT_EQ(mkdir(m_path.c_str(), 0700), 0);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(m_path, "x", 0600, &error));
    EXPECT_EQ(error, "同名的文件夹已存在");
    const std::string fifo = m_dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(WriteFileAtomically(fifo, "3;9600", 0600, &error)) << error;
    char buf[16];
    EXPECT_LE(read(reader, buf, sizeof buf), 0);
    close(reader);
    EXPECT_EQ(ReadFile(fifo), "3;9600");
}

}  // namespace

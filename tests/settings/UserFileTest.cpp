// Writing a file the user named, as another user of the machine would attack it: links and
// FIFOs planted in a shared folder, next to what the user may rightly name (a link of their
// own, standard output). The operator and the other user are separate processes; run as root,
// each drops to a uid of its own, as an ordinary user only the cases that need no second user
// run.

#include "settings/UserFile.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

// Every call of umask in this process: no writer may change the process-wide mask, which
// other threads' new files depend on.
std::atomic<int> g_umaskCalls{0};

}  // namespace

extern "C" mode_t umask(mode_t mask) {
    ++g_umaskCalls;
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

// The uids the two users take when the test runs as root (no account needed for a uid).
constexpr uid_t kOperator = 64101;
constexpr uid_t kOther = 64102;

bool IsRoot() {
    return geteuid() == 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return file.good();
}

// Runs fn in a child process as uid (unless that is who runs the test already), bounded by an
// alarm so that a write that blocks fails the test instead of hanging it. The exit status:
// 0 when fn returned true, 1 when false, 2 when the uid could not be taken, 128+n on signal n.
int RunAs(uid_t uid, const std::function<bool()>& fn) {
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        if (uid != geteuid() &&
            (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
            _exit(2);
        }
        alarm(10);
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class UserFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorix-userfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        ASSERT_EQ(chmod(m_root.c_str(), 0755), 0);
        // The operator's own folder, and a folder everyone may write to.
        m_home = m_root + "/home";
        ASSERT_EQ(mkdir(m_home.c_str(), 0700), 0);
        m_operator = IsRoot() ? kOperator : geteuid();
        if (IsRoot()) {
            ASSERT_EQ(chown(m_home.c_str(), kOperator, kOperator), 0);
        }
        m_victim = m_home + "/important.txt";
        ASSERT_EQ(RunAs(m_operator, [&] { return WriteFile(m_victim, "the operator's own\n"); }),
                  0);
    }

    void TearDown() override {
        if (!m_root.empty()) {
            std::system(("rm -rf '" + m_root + "'").c_str());
        }
    }

    // A shared folder: sticky like /tmp, or a group-style folder without the sticky bit.
    std::string Shared(bool sticky) {
        const std::string dir = m_root + (sticky ? "/sticky" : "/open");
        EXPECT_EQ(mkdir(dir.c_str(), 0777), 0);
        EXPECT_EQ(chmod(dir.c_str(), sticky ? 01777 : 0777), 0);
        return dir;
    }

    // The operator writes text to path; the result is returned through a pipe.
    UserFileResult OperatorWrites(const std::string& path, const std::string& text) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        const int status = RunAs(m_operator, [&] {
            const UserFileResult result = WriteUserFile(path, text);
            const int fields[2] = {static_cast<int>(result.problem), result.error};
            return write(out[1], fields, sizeof fields) == sizeof fields;
        });
        close(out[1]);
        int fields[2] = {-1, 0};
        const ssize_t n = read(out[0], fields, sizeof fields);
        close(out[0]);
        EXPECT_EQ(status, 0) << "the write did not come back (" << status
                             << "; 142 is the alarm: it blocked)";
        EXPECT_EQ(n, static_cast<ssize_t>(sizeof fields));
        return {static_cast<UserFileProblem>(fields[0]), fields[1]};
    }

    std::string m_root;
    std::string m_home;
    std::string m_victim;
    uid_t m_operator = 0;
};

// Another user plants the name the operator is about to write, pointing at a file of the
// operator's: the operator's file stays as it was, and so does the planted link.
TEST_F(UserFileTest, LinkPlantedByAnotherUserIsNotFollowed) {
    if (!IsRoot()) {
        GTEST_SKIP() << "a second user needs root to be made";
    }
    for (const bool sticky : {true, false}) {
        SCOPED_TRACE(sticky ? "sticky shared folder" : "shared folder without the sticky bit");
        const std::string planted = Shared(sticky) + "/records.csv";
        ASSERT_EQ(RunAs(kOther, [&] { return symlink(m_victim.c_str(), planted.c_str()) == 0; }),
                  0);

        const UserFileResult result = OperatorWrites(planted, "number,zx\n1,0.5\n");
        EXPECT_EQ(result.problem, UserFileProblem::ForeignLink);
        EXPECT_EQ(UserFileProblemText(result), "这是其他用户建立的链接，为安全起见没有写入。");
        EXPECT_EQ(ReadFile(m_victim), "the operator's own\n");
        struct stat st {};
        ASSERT_EQ(lstat(planted.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(st.st_uid, kOther);
    }
}

// A FIFO in the shared folder: refused at once, whether a reader waits on it (who would get
// the operator's data) or not (the write would block for ever).
TEST_F(UserFileTest, PlantedFifoIsRefusedWithoutBlockingOrHandingOverData) {
    const uid_t other = IsRoot() ? kOther : geteuid();
    const std::string fifo = Shared(true) + "/records.csv";
    ASSERT_EQ(RunAs(other, [&] { return mkfifo(fifo.c_str(), 0666) == 0; }), 0);

    // Without a reader.
    UserFileResult result = OperatorWrites(fifo, "secret\n");
    EXPECT_EQ(result.problem, UserFileProblem::NotAFile);
    EXPECT_EQ(UserFileProblemText(result), "这不是普通文件（而是管道、套接字或设备），没有写入。");

    // With the other user reading.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    result = OperatorWrites(fifo, "secret\n");
    EXPECT_EQ(result.problem, UserFileProblem::NotAFile);
    char buf[64];
    EXPECT_LE(read(reader, buf, sizeof buf), 0) << "the reader got the operator's data";
    close(reader);
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link the operator made themself, in the shared folder or their own, is followed: the file
// it names gets the text, keeps its permissions, and the link stays a link. So is a link of
// root's (as /dev/stdout is).
TEST_F(UserFileTest, LinkTheOperatorMadeIsFollowed) {
    const std::string shared = Shared(true);
    for (const std::string& link : {shared + "/mine.csv", m_home + "/latest.csv"}) {
        SCOPED_TRACE(link);
        ASSERT_EQ(RunAs(m_operator,
                        [&] {
                            return chmod(m_victim.c_str(), 0640) == 0 &&
                                   symlink(m_victim.c_str(), link.c_str()) == 0;
                        }),
                  0);
        const UserFileResult result = OperatorWrites(link, "new text\n");
        EXPECT_TRUE(result) << UserFileProblemText(result);
        EXPECT_EQ(ReadFile(m_victim), "new text\n");
        struct stat st {};
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(stat(m_victim.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, m_operator);
        ASSERT_EQ(WriteFile(m_victim, "the operator's own\n"), true);
    }
}

// Standard output named as "-" or /dev/stdout, a pipe here as in a shell pipeline: written in
// place, not replaced.
TEST_F(UserFileTest, StandardOutputNamedByTheUserIsWritten) {
    for (const std::string name : {"-", "/dev/stdout", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const int status = RunAs(m_operator, [&] {
            close(out[0]);
            if (dup2(out[1], STDOUT_FILENO) < 0) {
                return false;
            }
            return static_cast<bool>(WriteUserFile(name, "a,b\n1,2\n"));
        });
        close(out[1]);
        std::string got;
        char buf[64];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
            got.append(buf, static_cast<size_t>(n));
        }
        close(out[0]);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(got, "a,b\n1,2\n");
    }
}

// A new file takes the umask as any new file, and the process's umask is never changed on the
// way (other threads create files meanwhile).
TEST_F(UserFileTest, NewFileFollowsTheUmaskWithoutChangingIt) {
    const mode_t old = static_cast<mode_t>(syscall(SYS_umask, 027));
    g_umaskCalls = 0;
    const std::string path = m_root + "/new.csv";
    const UserFileResult result = WriteUserFile(path, "x\n");
    syscall(SYS_umask, old);
    ASSERT_TRUE(result) << UserFileProblemText(result);
    EXPECT_EQ(g_umaskCalls.load(), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(path), "x\n");
}

// A folder, and a device reached through the user's own name of it.
TEST_F(UserFileTest, FolderIsRefusedAndACharacterDeviceIsWrittenInPlace) {
    UserFileResult result = WriteUserFile(m_root, "x");
    EXPECT_EQ(result.problem, UserFileProblem::Folder);
    result = WriteUserFile("/dev/null", "x");
    EXPECT_TRUE(result) << UserFileProblemText(result);
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    result = WriteUserFile(m_root + "/missing/x.csv", "x");
    EXPECT_EQ(result.problem, UserFileProblem::System);
    EXPECT_EQ(result.error, ENOENT);
}

}  // namespace

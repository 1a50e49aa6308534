// quorix-sim as the operator runs it: the link in the ports folder, the announcement line,
// answers on the line, removal of the link on SIGTERM, and clear refusals of bad options.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PtyPair.h"

using namespace std::chrono_literals;

namespace {

// Status holds the raw waitpid status word, so callers decode it with WIFEXITED and WEXITSTATUS.
// Out and err hold everything the child wrote to its two pipes.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs QUORIX_SIM_EXE as a child process whose standard output and error go to pipes, with
// QUORIX_PORTS_DIR pointing at the test's own folder. The destructor kills and reaps the child
// unless Finish has already reaped it, so a failed assertion never leaves a simulator running.
class CSimProcess {
public:
    // If either pipe call fails, the constructor returns before forking and leaves m_pid at -1.
    CSimProcess(const std::vector<std::string>& args, const std::string& portsDir) {
        int outPipe[2], errPipe[2];
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
            return;
        }
        m_pid = fork();
        // The child branch moves the pipe write ends onto descriptors 1 and 2 and closes the read
        // ends. It sets the ports folder only in its own environment, so the test process keeps
        // its environment.
        if (m_pid == 0) {
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
            close(outPipe[0]);
            close(errPipe[0]);
            setenv("QUORIX_PORTS_DIR", portsDir.c_str(), 1);
            // argv[0] is the executable path. The const_cast is needed because execv takes
            // non-const pointers. The strings belong to args, which outlives the execv call.
            std::vector<char*> argv{const_cast<char*>(QUORIX_SIM_EXE)};
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(QUORIX_SIM_EXE, argv.data());
            // execv returns only on failure. _exit with 127 then ends the child without running
            // the forked copy of the test's atexit handlers or flushing its stdio buffers.
            _exit(127);
        }
        // The parent must close its copies of the write ends. Otherwise Drain would never see end
        // of file, because a writer would stay open after the child exits.
        close(outPipe[1]);
        close(errPipe[1]);
        m_out = outPipe[0];
        m_err = errPipe[0];
    }
    ~CSimProcess() {
        // Once Finish has reaped the child, the pid may be reused, so no signal is sent to it.
        if (m_pid > 0 && !m_bReaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
    }
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    // Reads standard output up to the first line end (or the deadline).
    std::string FirstLine(std::chrono::milliseconds deadline) {
        // Reads in chunks of up to 256 bytes, so the result can hold text after the first newline,
        // or no newline at all if the deadline passes or the pipe closes. The 100 ms poll timeout
        // lets the deadline be checked even while the child writes nothing.
        std::string line;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 100) == 1) {
                char buf[256];
                const ssize_t n = read(m_out, buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                line.append(buf, static_cast<size_t>(n));
            }
        }
        return line;
    }

    // Used to deliver SIGTERM or SIGINT the way an operator would.
    void Signal(int sig) const { kill(m_pid, sig); }

    // Waits for the end of the process (killing it after the deadline) and collects output.
    Outcome Finish(std::chrono::milliseconds deadline) {
        // Polls waitpid with WNOHANG every 10 ms. After the deadline it sends SIGKILL and waits
        // without WNOHANG, so the process is reaped either way before the pipes are drained.
        Outcome o;
        const auto end = std::chrono::steady_clock::now() + deadline;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        m_bReaped = true;
        o.status = status;
        o.out = Drain(m_out);
        o.err = Drain(m_err);
        return o;
    }

private:
    // Reads until read returns 0 or an error. This only ends because the parent closed its write
    // ends and the child has exited.
    static std::string Drain(int fd) {
        std::string s;
        char buf[4096];
        ssize_t n = 0;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            s.append(buf, static_cast<size_t>(n));
        }
        return s;
    }

    pid_t m_pid = -1;
    int m_out = -1, m_err = -1;
    bool m_bReaped = false;
};

class SimExeTest : public ::testing::Test {
protected:
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a string
    // literal.
    void SetUp() override {
        char dir[] = "/tmp/quorix-sim-exe-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    // Also removes any link the program left behind, so each test starts from an empty folder.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string m_dir;
};

// With --com 3 the announcement names COM3 and a /dev/pts/ device, and com3 appears in the folder
// as a symlink. The client sits in its own block so its end of the line is closed before SIGTERM
// arrives.
TEST_F(SimExeTest, ServesOnItsLinkUntilTerminated) {
    CSimProcess proc({"--com", "3", "--instant"}, m_dir);
    const std::string line = proc.FirstLine(10s);
    const std::string link = m_dir + "/com3";
    EXPECT_NE(line.find("COM3"), std::string::npos) << line;
    EXPECT_NE(line.find("/dev/pts/"), std::string::npos) << line;
    ASSERT_TRUE(std::filesystem::is_symlink(link));

    {
        CLineEnd client(link);
        ASSERT_TRUE(client.IsOpen());
        client.Send(0xB1);
        EXPECT_EQ(client.ReadFrame(), (Bytes{0x24, 0x1B, 0x09, 0x01, 0x05, 0x02, 0x01, 0x01, 0x00,
                                             0x14, 0x00, 0x14, 0x32, 0x2A}));
    }

    proc.Signal(SIGTERM);
    const Outcome o = proc.Finish(10s);
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.err;
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the link is removed on SIGTERM";
}

// The expected 32 bytes are a 6-byte A2 answer whose end byte arrives as 0x00, followed by two
// 13-byte index frames (6 + 2 × 13 = 32). The silenced A1 adds nothing. Only the first five bytes
// of each index frame are checked: start, code, length, record count 2, and record number.
TEST_F(SimExeTest, FaultOptionsReachTheLine) {
    CSimProcess proc(
        {"--com", "7", "--instant", "--records", "2", "--silent", "a1", "--corrupt", "noend:2a"},
        m_dir);
    proc.FirstLine(10s);
    CLineEnd client(m_dir + "/com7");
    ASSERT_TRUE(client.IsOpen());
    client.Send(0xA1);  // silenced
    client.Send(0xA2);  // its answer loses the end byte
    client.Send(0xC1);  // two sample records
    const Bytes bytes = client.Read(6 + 2 * 13, 5000ms);
    ASSERT_EQ(bytes.size(), 32U);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0x24, 0x2A, 0x01, 0x01, 0x01, 0x00}));
    EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.begin() + 11), (Bytes{0x24, 0x1C, 0x08, 0x02, 0x01}));
    EXPECT_EQ(Bytes(bytes.begin() + 19, bytes.begin() + 24), (Bytes{0x24, 0x1C, 0x08, 0x02, 0x02}));
    // SIGINT must end the program with status 0, just as SIGTERM does in the test above.
    proc.Signal(SIGINT);
    const Outcome o = proc.Finish(10s);
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.err;
}

TEST_F(SimExeTest, RefusesBadOptionsWithAMessage) {
    // Each case must exit with status 2, print a message containing "quorix-sim: " and create
    // nothing. The folder is shared across the loop, so the emptiness check also shows that no
    // earlier case left a link behind.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--com", "0"},
        {"--com", "256"},
        {"--com"},
        {"--com", "3", "--bogus"},
        {"--com", "3", "--corrupt", "zap"},
        {"--com", "3", "--silent", "xyz"},
        {"--com", "3", "--records", "101"},
        {"--com", "3", "--site", "北郊"},
        {"--com", "3", "--site", "NINECHARS"},
        {"--com", "3", "--site"},
    };
    for (const auto& args : cases) {
        CSimProcess proc(args, m_dir);
        const Outcome o = proc.Finish(10s);
        std::string joined;
        for (const auto& a : args) {
            joined += a + " ";
        }
        EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 2) << joined;
        EXPECT_NE(o.err.find("quorix-sim: "), std::string::npos) << joined;
        EXPECT_TRUE(std::filesystem::is_empty(m_dir)) << joined;
    }
}

// An existing com2 entry makes the program stop with status 2 and "already exists". The link still
// points at /dev/null, so the program did not replace it.
TEST_F(SimExeTest, LeavesAnExistingPortEntryAlone) {
    const std::string link = m_dir + "/com2";
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    CSimProcess proc({"--com", "2"}, m_dir);
    const Outcome o = proc.Finish(10s);
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 2);
    EXPECT_NE(o.err.find("already exists"), std::string::npos) << o.err;
    EXPECT_EQ(std::filesystem::read_symlink(link), "/dev/null");
}

TEST_F(SimExeTest, HelpNamesEveryOption) {
    // --help must exit with status 0 and print each option name on standard output. The check is a
    // substring search.
    CSimProcess proc({"--help"}, m_dir);
    const Outcome o = proc.Finish(10s);
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0);
    for (const char* option : {"--com", "--instant", "--records", "--site", "--verbose",
                               "--garbage", "--corrupt", "--fail-measurement", "--fail-power",
                               "--power-error", "--silent", "--hangup", "--help"}) {
        EXPECT_NE(o.out.find(option), std::string::npos) << option;
    }
}

}  // namespace

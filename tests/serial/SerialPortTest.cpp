// The driver on real pseudo-terminal pairs, with a port owner on its own std::thread.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "serial/SerialPort.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ThreadOwner.h"

int ProbeTtyRate(int fd);

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<uint8_t> AllByteValues() {
    std::vector<uint8_t> v(256);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// Bytes that make their position visible: a reordered, lost or doubled byte shows.
std::vector<uint8_t> Pattern(size_t n, size_t start = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(((start + i) * 31 + (start + i) / 251) & 0xff);
    }
    return v;
}

// Polls pred until it holds or timeout passes.
template <class Pred>
bool Eventually(Pred pred, std::chrono::milliseconds timeout) {
    auto until = Clock::now() + timeout;
    while (!pred() && Clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    return pred();
}

// Puts replacement in place of the driver's descriptor of the tty (every descriptor of the
// device but the test's own), so that its next calls meet that file instead.
void ReplaceDriverTty(const PtyPair& pty, const char* replacement) {
    const int fd = open(replacement, O_RDWR);
    ASSERT_GE(fd, 0);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        const int n = std::stoi(entry.path().filename().string());
        if (!ec && target == pty.slaveName && n != pty.slave) {
            ASSERT_GE(dup2(fd, n), 0);
        }
    }
    close(fd);
}

class SerialPortTest : public ::testing::Test {
protected:
    void TearDown() override {
        owner.Run([&] { port.reset(); });
    }

    bool Open(int nPort, int nBaud = 9600) {
        dir.Link(nPort, pty.slaveName);
        return owner.Run(
            [&] { return port->Initialise(&owner, nPort, nBaud) && port->StartMonitor(); });
    }

    bool WaitForBytes(size_t n, std::chrono::milliseconds timeout = 5s) {
        return owner.WaitFor([n](CThreadOwner& o) { return o.m_bytes.size() >= n; }, timeout);
    }

    void Send(const std::vector<uint8_t>& block) {
        owner.Run([&] { port->Send(block.data(), block.size()); });
    }

    PortsDir dir;
    PtyPair pty;
    CThreadOwner owner;
    std::unique_ptr<CSerialPort> port = std::make_unique<CSerialPort>();
};

TEST_F(SerialPortTest, ComNineAndComTenCarryEveryByteValueBothWays) {
    const std::vector<uint8_t> all = AllByteValues();
    size_t received = 0;
    for (int nPort : {9, 10}) {
        SCOPED_TRACE(nPort);
        ASSERT_TRUE(Open(nPort));
        EXPECT_EQ(port->GetPortNumber(), static_cast<unsigned>(nPort));

        pty.Write(all);
        ASSERT_TRUE(WaitForBytes(received + 256));
        std::vector<uint8_t> bytes = owner.Bytes();
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(received), bytes.end()),
                  all);
        EXPECT_EQ(owner.LastPort(), static_cast<unsigned>(nPort));
        received += 256;

        Send(all);
        EXPECT_EQ(pty.Read(256, 5s), all);
    }
    EXPECT_TRUE(owner.Errors().empty());
}

TEST_F(SerialPortTest, PortThatDoesNotExistFailsWithoutABox) {
    dir.Link(7, dir.path + "/no-such-device");
    for (int nPort : {7, 200, 0, -1, 256}) {
        SCOPED_TRACE(nPort);
        EXPECT_FALSE(owner.Run([&] { return port->Initialise(&owner, nPort); }));
        EXPECT_FALSE(port->IsOpen());
        EXPECT_FALSE(owner.Run([&] { return port->StartMonitor(); }));
    }
    EXPECT_TRUE(owner.Errors().empty());
}

TEST_F(SerialPortTest, EveryRateOfTheSettingsListIsTakenAndReadBack) {
    for (int nBaud :
         {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200, 256000}) {
        ASSERT_TRUE(Open(2, nBaud)) << nBaud;
        EXPECT_EQ(ProbeTtyRate(pty.slave), nBaud);
    }
    EXPECT_TRUE(owner.Errors().empty());
}

TEST_F(SerialPortTest, FailedSetUpStepIsShownOnTheOwnersThreadAndPortStaysClosed) {
    std::thread::id boxThread;
    owner.SetErrorHandler([&](const std::string&) { boxThread = std::this_thread::get_id(); });
    dir.Link(5, "/dev/null");  // opens, but is no tty
    EXPECT_FALSE(owner.Run([&] { return port->Initialise(&owner, 5); }));
    EXPECT_FALSE(port->IsOpen());
    EXPECT_FALSE(port->IsInUseElsewhere());
    EXPECT_EQ(owner.Errors(), std::vector<std::string>{
                                  "WARNING:  ioctl(TIOCEXCL) Failed with the following error: \n"
                                  "Inappropriate ioctl for device\n"
                                  "Port: 5\n"});
    // Reported as a value: the call and its errno; the owner made the text.
    const std::vector<PortError> expected = {{"ioctl(TIOCEXCL)", ENOTTY, 5, false}};
    EXPECT_EQ(owner.PortErrors(), expected);
    EXPECT_EQ(owner.Run([&] { return boxThread; }), owner.ThreadId());
}

TEST_F(SerialPortTest, RateTheDeviceRefusesLeavesTheLineRawAndThePortClosed) {
    // The far end's view of the line, cooked as a fresh tty is.
    struct termios cooked {};
    ASSERT_EQ(tcgetattr(pty.slave, &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_iflag |= ICRNL | IXON;
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &cooked), 0);
    for (int nBaud : {0, -9600}) {
        SCOPED_TRACE(nBaud);
        EXPECT_FALSE(Open(2, nBaud));
        EXPECT_FALSE(port->IsOpen());
        struct termios now {};
        ASSERT_EQ(tcgetattr(pty.slave, &now), 0);
        EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(now.c_oflag & OPOST, 0u);
        EXPECT_EQ(now.c_iflag & (ICRNL | IXON), 0u);
        // Nothing handed over afterwards reaches the line.
        Send({0x24, 0xc4, 0x09, 0x0a, 0x0d, 0, 0, 0, 0, 0, 0, 0, 0x17, 0x2a});
        EXPECT_TRUE(pty.Read(1, 200ms).empty());
    }
    EXPECT_EQ(owner.Errors(),
              std::vector<std::string>(2,
                                       "WARNING:  cfsetspeed() Failed with the following "
                                       "error: \nInvalid argument\nPort: 2\n"));
    // A rate it takes opens the same port.
    EXPECT_TRUE(Open(2, 9600));
}
TEST_F(SerialPortTest, QuickSendsAreAllWrittenInOrder) {
    ASSERT_TRUE(Open(3));
    std::vector<uint8_t> expected;
    owner.Run([&] {
        for (uint8_t code = 0; code < 20; ++code) {
            std::vector<uint8_t> frame = {0x24, code, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x2D, 0x2A};
            port->Send(frame.data(), frame.size());
            expected.insert(expected.end(), frame.begin(), frame.end());
        }
    });
    EXPECT_TRUE(owner.Run([&] { return port->WaitUntilSent(5s); }));
    EXPECT_EQ(pty.Read(expected.size(), 5s), expected);
}

TEST_F(SerialPortTest, BlocksLargerThanTheTtyTakesWaitForTheFarEnd) {
    ASSERT_TRUE(Open(3));
    const std::vector<uint8_t> data = Pattern(128 * 1024);
    owner.Run([&] {
        for (size_t off = 0; off < data.size(); off += 4096) {
            port->Send(data.data() + off, 4096);
        }
    });
    // Nobody reads the far end yet: the pty fills up and the rest waits in the queue.
    EXPECT_FALSE(owner.Run([&] { return port->WaitUntilSent(200ms); }));
    EXPECT_EQ(pty.Read(data.size(), 10s), data);
    EXPECT_TRUE(owner.Run([&] { return port->WaitUntilSent(5s); }));
}

TEST_F(SerialPortTest, WritingDoesNotDiscardReceivedBytes) {
    ASSERT_TRUE(Open(3));
    const std::vector<uint8_t> incoming = Pattern(500);
    const std::vector<uint8_t> frame = {0x24, 0xb1, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x2D, 0x2A};
    std::vector<uint8_t> frames;
    for (size_t i = 0; i < incoming.size(); i += 10) {
        pty.Write(std::vector<uint8_t>(incoming.begin() + static_cast<long>(i),
                                       incoming.begin() + static_cast<long>(i) + 10));
        Send(frame);
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(WaitForBytes(incoming.size()));
    EXPECT_EQ(owner.Bytes(), incoming);
    EXPECT_EQ(pty.Read(frames.size(), 5s), frames);
}

TEST_F(SerialPortTest, HandlerRunningANestedLoopKeepsTheByteOrder) {
    std::atomic<bool> inNestedLoop{false};
    bool first = true;             // owner's thread only
    size_t bytesDuringNested = 0;  // owner's thread only
    owner.SetMessageHandler([&](unsigned msg, unsigned, unsigned) {
        if (msg == WM_PORT_RXCHAR && first) {
            first = false;
            inNestedLoop = true;
            // A modal box opened by the first byte's handler, open until the rest has come.
            auto until = Clock::now() + 5s;
            while (owner.ByteCount() < 100 && Clock::now() < until) {
                owner.RunNestedLoop(10ms);
            }
            bytesDuringNested = owner.ByteCount();
            inNestedLoop = false;
        }
    });
    ASSERT_TRUE(Open(3));
    const std::vector<uint8_t> data = Pattern(100);
    pty.Write(std::vector<uint8_t>(data.begin(), data.begin() + 50));
    ASSERT_TRUE(Eventually([&] { return inNestedLoop.load(); }, 5s));
    pty.Write(std::vector<uint8_t>(data.begin() + 50, data.end()));
    ASSERT_TRUE(WaitForBytes(100));
    ASSERT_TRUE(Eventually([&] { return !inNestedLoop.load(); }, 5s));
    // The nested loop handed over the rest while the first handler was still open.
    EXPECT_EQ(bytesDuringNested, 100u);
    EXPECT_EQ(owner.Bytes(), data);
}

TEST_F(SerialPortTest, FarEndClosedMidFrameIsReportedOnceAndPortReopens) {
    size_t bytesAtGone = 0;
    owner.SetMessageHandler([&](unsigned msg, unsigned wParam, unsigned lParam) {
        if (msg == WM_PORT_GONE) {
            bytesAtGone = owner.ByteCount();
            EXPECT_EQ(wParam, 0u);
            EXPECT_EQ(lParam, 4u);
        }
    });
    const size_t threadsBefore = CountThreads();
    ASSERT_TRUE(Open(4));
    ASSERT_EQ(CountThreads(), threadsBefore + 1);
    pty.Write({0x24, 0x1a, 0x18, 0x01});
    ASSERT_TRUE(WaitForBytes(4));

    auto closedAt = Clock::now();
    pty.CloseMaster();
    ASSERT_TRUE(
        owner.WaitFor([](CThreadOwner& o) { return o.CountUnlocked(WM_PORT_GONE) > 0; }, 1s));
    EXPECT_LT(Clock::now() - closedAt, 1s);
    EXPECT_EQ(owner.Run([&] { return bytesAtGone; }), 4u);
    EXPECT_FALSE(owner.Run([&] { return port->IsOpen(); }));

    // The monitor thread has ended and nothing spins.
    EXPECT_TRUE(Eventually([&] { return CountThreads() == threadsBefore; }, 1s));
    std::this_thread::sleep_for(50ms);
    auto cpuBefore = ProcessCpuTime();
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(ProcessCpuTime() - cpuBefore, 100ms);  // a spinning thread would take ~500 ms
    EXPECT_EQ(owner.MessageCount(WM_PORT_GONE), 1u);
    EXPECT_TRUE(owner.Errors().empty());

    // The same port number opens again on a new line.
    PtyPair again;
    dir.Link(4, again.slaveName);
    ASSERT_TRUE(owner.Run([&] { return port->Initialise(&owner, 4) && port->StartMonitor(); }));
    again.Write({0x24, 0x2a, 0x01});
    ASSERT_TRUE(WaitForBytes(7));
    EXPECT_EQ(owner.Bytes(), (std::vector<uint8_t>{0x24, 0x1a, 0x18, 0x01, 0x24, 0x2a, 0x01}));
    Send({0x55, 0xaa});
    EXPECT_EQ(again.Read(2, 5s), (std::vector<uint8_t>{0x55, 0xaa}));
}

TEST_F(SerialPortTest, OpenCloseCyclesLeaveNoDescriptorOrThreadBehind) {
    ASSERT_TRUE(Open(3));
    owner.Run([&] { port.reset(); });
    const size_t fdsBefore = CountDescriptors();
    const size_t threadsBefore = CountThreads();
    owner.Run([&] { port = std::make_unique<CSerialPort>(); });
    const std::vector<uint8_t> frame = {0x24, 0xa1, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x2D, 0x2A};
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(Open(3)) << i;
        Send(frame);
        if (i % 2 == 0) {
            owner.Run([&] { port->Close(); });  // odd rounds: Initialise replaces the open port
        }
    }
    owner.Run([&] { port.reset(); });
    EXPECT_EQ(CountDescriptors(), fdsBefore);
    EXPECT_EQ(CountThreads(), threadsBefore);
}

TEST_F(SerialPortTest, StalledOwnerNeverHoldsUpTheFarEnd) {
    ASSERT_TRUE(Open(6, 256000));
    std::atomic<bool> ownerAsleep{true};
    owner.PostToOwner([&] {
        std::this_thread::sleep_for(1s);
        ownerAsleep = false;
    });
    // Half a second at the line rate of 256000 baud (25,600 bytes/s) in 10 ms steps, then
    // 128 KiB as fast as the pty takes them: more than the tty's buffers could hold.
    const std::vector<uint8_t> data = Pattern(12800 + 128 * 1024);
    Clock::duration longestWrite{};
    auto start = Clock::now();
    for (size_t i = 0; i < 50; ++i) {
        std::this_thread::sleep_until(start + i * 10ms);
        auto t0 = Clock::now();
        pty.Write(std::vector<uint8_t>(data.begin() + static_cast<long>(i * 256),
                                       data.begin() + static_cast<long>(i * 256 + 256)));
        longestWrite = std::max(longestWrite, Clock::now() - t0);
    }
    pty.Write(std::vector<uint8_t>(data.begin() + 12800, data.end()));
    EXPECT_TRUE(ownerAsleep) << "the far end had to wait for the owner";
    // A writer held up by the owner would wait out the owner's whole second; the bound leaves
    // room for a loaded machine under a sanitizer.
    EXPECT_LT(longestWrite, 500ms);
    ASSERT_TRUE(WaitForBytes(data.size(), 10s));
    EXPECT_EQ(owner.Bytes(), data);
}

TEST_F(SerialPortTest, CloseNeverWaitsForAnErrorBoxThatCannotBeShown) {
    ASSERT_TRUE(Open(8));
    ReplaceDriverTty(pty, "/dev/full");  // every write fails with ENOSPC
    const std::vector<uint8_t> frame = {0x24, 0xa1, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x2D, 0x2A};
    auto closeTook = owner.Run([&] {
        port->Send(frame.data(), frame.size());
        // The owner is busy while the monitor thread asks it to show the write error...
        std::this_thread::sleep_for(300ms);
        // ...and then waits for the monitor thread to end.
        auto t0 = Clock::now();
        port->Close();
        return Clock::now() - t0;
    });
    EXPECT_LT(closeTook, 1s);
    // The box still comes, once the owner is free again.
    const std::string writeError =
        "WARNING:  write() Failed with the following error: \nNo space left on device\nPort: 8\n";
    EXPECT_TRUE(owner.WaitFor(
        [&](CThreadOwner& o) { return o.m_errors.size() == 1 && o.m_errors[0] == writeError; },
        5s));
}

TEST_F(SerialPortTest, DriverDestroyedFromAnErrorBoxEndsCleanly) {
    std::atomic<bool> destroyedInBox{false};
    owner.SetErrorHandler([&](const std::string& text) {
        if (text.find("write()") != std::string::npos && port) {
            // A modal box: its event loop runs the owner's calls, among them the teardown.
            owner.RunNestedLoop(500ms);
            destroyedInBox = !port;
        }
    });
    ASSERT_TRUE(Open(8));
    ReplaceDriverTty(pty, "/dev/full");
    const std::vector<uint8_t> frame = {0x24, 0xa1, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x2D, 0x2A};
    owner.Run([&] { port->Send(frame.data(), frame.size()); });
    ASSERT_TRUE(owner.WaitFor([](CThreadOwner& o) { return o.m_errors.size() == 1; }, 5s));
    owner.PostToOwner([&] { port.reset(); });
    EXPECT_TRUE(Eventually([&] { return destroyedInBox.load(); }, 5s));
    // Calls the driver posted before it went are harmless now.
    owner.Run([] {});
}

struct SilentOwner : CPortOwner {
    void PostToOwner(std::function<void()>) override {}
    void OnPortMessage(unsigned, unsigned, unsigned) override {}
    void OnPortError(const PortError& error) override { errors.push_back(FormatPortError(error)); }
    std::vector<std::string> errors;
};

// Run in a child process that gives up root (root may open any device).
TEST(SerialPortAccess, DeviceWithoutPermissionTellsHowToGetAccess) {
    PortsDir dir;
    PtyPair pty;
    dir.Link(3, pty.slaveName);
    const bool root = getuid() == 0;
    ASSERT_EQ(chmod(pty.slaveName.c_str(), root ? 0600 : 0000), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        SilentOwner owner;
        bool opened;
        {
            CSerialPort port;
            opened = port.Initialise(&owner, 3);
        }
        bool told = owner.errors.size() == 1 &&
                    owner.errors[0].find("Permission denied") != std::string::npos &&
                    owner.errors[0].find("sudo adduser $USER dialout") != std::string::npos;
        _exit(!opened && told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

namespace {

// Runs fn in a child process as an ordinary user: nobody when the test runs as root (root
// may do what operators may not), the user running the test otherwise. The test fails
// unless fn returns true.
template <class Fn>
void RunAsOrdinaryUser(Fn fn) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (getuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A line an ordinary user may open: the device and the ports folder are open to all.
void OpenToEveryone(const PtyPair& pty, const PortsDir& dir) {
    ASSERT_EQ(chmod(pty.slaveName.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
}

TEST(SerialPortOrdinaryUser, ClosedPortOpensAgainWhileTheFarEndHoldsTheLine) {
    PortsDir dir;
    PtyPair pty;  // holds the line open, as the simulator does
    dir.Link(3, pty.slaveName);
    OpenToEveryone(pty, dir);
    RunAsOrdinaryUser([&] {
        SilentOwner owner;
        CSerialPort port;
        for (int i = 0; i < 100; ++i) {
            if (!port.Initialise(&owner, 3) || !port.StartMonitor()) {
                std::fprintf(stderr, "round %d: open failed: %s\n", i,
                             std::strerror(port.GetOpenError()));
                return false;
            }
            if (i % 2 == 0) {
                port.Close();
            }
            // Odd rounds: the next Initialise replaces the open port.
        }
        port.Close();
        // A second program started afterwards gets the line too.
        const int fd = open(pty.slaveName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const bool bSecond = fd >= 0;
        if (fd >= 0) {
            close(fd);
        }
        return bSecond && owner.errors.empty();
    });
}

TEST(SerialPortOrdinaryUser, PortHeldByAnotherProgramIsInUseAndNamesTheDevice) {
    PortsDir dir;
    PtyPair pty;
    dir.Link(3, pty.slaveName);
    OpenToEveryone(pty, dir);
    SilentOwner holderOwner;
    auto holder = std::make_unique<CSerialPort>();
    ASSERT_TRUE(holder->Initialise(&holderOwner, 3));

    // The same user (a second copy of the program) and an ordinary user are both turned away.
    SilentOwner owner;
    CSerialPort port;
    EXPECT_FALSE(port.Initialise(&owner, 3));
    EXPECT_TRUE(port.IsInUseElsewhere());
    EXPECT_EQ(port.GetDevicePath(), pty.slaveName);
    RunAsOrdinaryUser([&] {
        SilentOwner childOwner;
        CSerialPort other;
        return !other.Initialise(&childOwner, 3) && other.IsInUseElsewhere() &&
               other.GetDevicePath() == pty.slaveName && childOwner.errors.empty();
    });
    EXPECT_TRUE(owner.errors.empty());

    // Once the holder has closed, the port is free again, for everyone.
    holder->Close();
    EXPECT_TRUE(port.Initialise(&owner, 3));
    EXPECT_FALSE(port.IsInUseElsewhere());
    port.Close();
    RunAsOrdinaryUser([&] {
        SilentOwner childOwner;
        CSerialPort other;
        return other.Initialise(&childOwner, 3);
    });
}

}  // namespace

TEST_F(SerialPortTest, FailingPollEndsTheMonitorLikeADeviceGoneAway) {
#ifdef QUORIX_WITH_UBSAN
    // UBSan checks a virtual call by probing memory through a pipe, which the descriptor
    // limit below refuses: it would report the live owner as a bad object.
    GTEST_SKIP() << "the descriptor limit starves UBSan's own memory probe";
#endif
    const size_t threadsBefore = CountThreads();
    ASSERT_TRUE(Open(4));
    // poll() fails (EINVAL) for more descriptors than the process may have.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit tight = saved;
    tight.rlim_cur = 2;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    pty.Write({0x24});  // wakes the monitor thread, whose next poll() fails
    const bool bGone =
        owner.WaitFor([](CThreadOwner& o) { return o.CountUnlocked(WM_PORT_GONE) > 0; }, 5s);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(bGone);
    EXPECT_FALSE(owner.Run([&] { return port->IsOpen(); }));
    EXPECT_TRUE(Eventually([&] { return CountThreads() == threadsBefore; }, 2s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(owner.MessageCount(WM_PORT_GONE), 1u);
    EXPECT_TRUE(owner.Errors().empty());
    // The driver let the tty go: it opens again.
    EXPECT_TRUE(Open(4));
}

TEST_F(SerialPortTest, QuietLineIsReportedOnceAGapAfterTheLastByte) {
    // 9600 baud: the gap is 100 ms; 1200 baud: twenty byte times, about 167 ms.
    const struct {
        int nBaud;
        std::chrono::milliseconds gap;
    } cases[] = {{9600, 100ms}, {1200, 167ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nBaud);
        ASSERT_TRUE(Open(3, c.nBaud));
        const size_t idleBefore = owner.MessageCount(WM_PORT_IDLE);
        auto idleCount = [&] { return owner.MessageCount(WM_PORT_IDLE) - idleBefore; };

        // Bytes coming well within the gap: the line is never quiet meanwhile (as long as the
        // writer kept its pace on a loaded machine).
        const auto step = c.gap / 5;
        Clock::time_point lastByte = Clock::now();
        Clock::duration longestPause{};
        for (int i = 0; i < 10; ++i) {
            pty.Write({static_cast<uint8_t>(i)});
            longestPause = std::max(longestPause, Clock::now() - lastByte);
            lastByte = Clock::now();
            std::this_thread::sleep_for(step);
        }
        if (longestPause < c.gap / 2) {
            EXPECT_EQ(idleCount(), 0u);
        }
        ASSERT_TRUE(owner.WaitFor(
            [&](CThreadOwner& o) { return o.CountUnlocked(WM_PORT_IDLE) > idleBefore; }, 10s));
        // Never before a gap has passed since the last byte was written.
        const auto quietAfter = Clock::now() - lastByte;
        EXPECT_GE(quietAfter, c.gap - 5ms);
        std::printf("%d baud: quiet line reported %.1f ms after the last byte\n", c.nBaud,
                    std::chrono::duration<double, std::milli>(quietAfter).count());
        EXPECT_LT(quietAfter, c.gap * 10);
        // Reported once, and after every byte received before it.
        std::this_thread::sleep_for(c.gap * 2);
        EXPECT_EQ(idleCount(), 1u);
    }
}

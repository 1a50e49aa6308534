// The device link over the real serial driver on a pseudo-terminal: the frames the far end
// receives for every command, the connection flag, and opening and closing the port.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/DeviceLink.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ThreadOwner.h"

// Defined in LineRate.cpp, it reads a tty's output rate through termios2 and returns 0 when the
// ioctl fails.
unsigned ReadLineRate(int fd);  // LineRate.cpp

namespace {

using namespace std::chrono_literals;

// Matches the com7 link that SetUp makes in the temporary ports folder, so OpenPort(kPort, ...)
// reaches the pseudo-terminal.
constexpr int kPort = 7;

// The link lives on the owner's thread, as on the UI thread of the program; the far end of
// a pseudo-terminal, linked as com7 in a temporary ports folder, plays the instrument.
class DeviceLinkTest : public testing::Test {
protected:
    void SetUp() override {
        // The port link must exist before the link opens a port; only com7 is linked, which is why
        // port 0 fails in the last test.
        m_pty.Link(m_portsDir.path, kPort);
        m_owner.Run([this] { m_link = std::make_unique<CDeviceLink>(&m_owner); });
    }

    void TearDown() override {
        // The link is destroyed on the same owner thread it was created on.
        m_owner.Run([this] { m_link.reset(); });
    }

    // Runs fn with the link on the owner's thread.
    template <class Fn>
    auto OnOwner(Fn fn) {
        return m_owner.Run([this, &fn] { return fn(*m_link); });
    }

    // What the far end receives: n bytes, or fewer when nothing more comes within timeout.
    Bytes ReadFarEnd(size_t n, std::chrono::milliseconds timeout = 5s) {
        return m_pty.Read(n, timeout);
    }

    // Members are destroyed in reverse order, so the pseudo-terminal and ports folder go first and
    // the owner thread last, after TearDown has already released the link.
    CThreadOwner m_owner;
    std::unique_ptr<CDeviceLink> m_link;
    PortsDir m_portsDir;
    PtyPair m_pty;
};

struct CommandCase {
    const char* name;
    std::function<void(CDeviceLink&)> send;
    Bytes frame;
};

// Every frame is 14 bytes: 0x24, the command code, 0x09, nine payload bytes, a checksum and 0x2A.
// The checksum is the low byte of the payload's sum. Commands without arguments send 1 to 9 as
// payload, which sum to 45 = 0x2D.
const std::vector<CommandCase>& CommandCases() {
    // StartTest's last two arguments go high byte first, 300 as 01 2C and 1000 as 03 E8. Its
    // checksum is 3+2+1+4+2+1+0x2C+3+0xE8 = 0x124, which wraps to 0x24. A record number fills only
    // the first payload byte, and the rest are zero.
    static const std::vector<CommandCase> cases = {
        {"Connect",
         [](CDeviceLink& l) { l.Connect(); },
         {0x24, 0xA1, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2D, 0x2A}},
        {"Disconnect",
         [](CDeviceLink& l) { l.Disconnect(); },
         {0x24, 0xA2, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2D, 0x2A}},
        {"ReadParameters",
         [](CDeviceLink& l) { l.ReadParameters(); },
         {0x24, 0xB1, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2D, 0x2A}},
        {"StartTest(1, 1, 1, 2, 1, 20, 20)",
         [](CDeviceLink& l) { l.StartTest(1, 1, 1, 2, 1, 20, 20); },
         {0x24, 0xB2, 0x09, 0x01, 0x01, 0x01, 0x02, 0x01, 0x00, 0x14, 0x00, 0x14, 0x2E, 0x2A}},
        {"StartTest(3, 2, 1, 4, 2, 300, 1000)",
         [](CDeviceLink& l) { l.StartTest(3, 2, 1, 4, 2, 300, 1000); },
         {0x24, 0xB2, 0x09, 0x03, 0x02, 0x01, 0x04, 0x02, 0x01, 0x2C, 0x03, 0xE8, 0x24, 0x2A}},
        {"InstrumentPrint",
         [](CDeviceLink& l) { l.InstrumentPrint(); },
         {0x24, 0xB3, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2D, 0x2A}},
        {"InstrumentSave",
         [](CDeviceLink& l) { l.InstrumentSave(); },
         {0x24, 0xB4, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2D, 0x2A}},
        {"Back",
         [](CDeviceLink& l) { l.Back(); },
         {0x24, 0xB5, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2D, 0x2A}},
        {"PowerOff",
         [](CDeviceLink& l) { l.PowerOff(); },
         {0x24, 0xB6, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2D, 0x2A}},
        {"RequestHistoryIndex",
         [](CDeviceLink& l) { l.RequestHistoryIndex(); },
         {0x24, 0xC1, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2D, 0x2A}},
        {"ClearHistory",
         [](CDeviceLink& l) { l.ClearHistory(); },
         {0x24, 0xC2, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2D, 0x2A}},
        {"DeleteHistoryRecord(100)",
         [](CDeviceLink& l) { l.DeleteHistoryRecord(100); },
         {0x24, 0xC3, 0x09, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x2A}},
        {"ReadHistoryRecord(5)",
         [](CDeviceLink& l) { l.ReadHistoryRecord(5); },
         {0x24, 0xC4, 0x09, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x2A}},
        {"SaveDeviceNumber",
         [](CDeviceLink& l) {
             // The eight memo bytes are followed by a zero ninth byte; 1+2+...+8 = 36 gives the
             // checksum 0x24.
             l.SaveDeviceNumber({1, 2, 3, 4, 5, 6, 7, 8});
         },
         {0x24, 0xD2, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x24, 0x2A}},
        {"SaveTester",
         [](CDeviceLink& l) {
             // 0x10+0x20+...+0x80 = 0x240, of which only 0x40 is sent.
             l.SaveTester({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80});
         },
         {0x24, 0xD3, 0x09, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x00, 0x40, 0x2A}},
        // 4 x 0x5A + 6 = 0x16E: the checksum wraps.
        {"SaveLocation",
         [](CDeviceLink& l) {
             l.SaveLocation({0x5A, 0x5A, 0x5A, 0x5A, 0x00, 0x01, 0x02, 0x03});
         },
         {0x24, 0xD4, 0x09, 0x5A, 0x5A, 0x5A, 0x5A, 0x00, 0x01, 0x02, 0x03, 0x00, 0x6E, 0x2A}},
        {"SendCommand(0xb1)",
         [](CDeviceLink& l) { l.SendCommand(CommandCode::ReadParameters); },
         {0x24, 0xB1, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2D, 0x2A}},
    };
    return cases;
}

TEST_F(DeviceLinkTest, FarEndReceivesEachCommandsFrame) {
    ASSERT_TRUE(OnOwner([](CDeviceLink& l) { return l.OpenPort(kPort, 9600); }));
    for (const CommandCase& c : CommandCases()) {
        // Each command is read back on its own first, so a wrong frame is reported under that
        // command's name.
        OnOwner([&c](CDeviceLink& l) { c.send(l); });
        EXPECT_EQ(ReadFarEnd(14), c.frame) << c.name;
    }
    // Commands given in quick succession all arrive, in order.
    Bytes all;
    // All commands are now queued in one owner call with no read in between, so the far end must
    // get them back to back and in order.
    OnOwner([&all](CDeviceLink& l) {
        for (const CommandCase& c : CommandCases()) {
            c.send(l);
            all.insert(all.end(), c.frame.begin(), c.frame.end());
        }
    });
    EXPECT_EQ(ReadFarEnd(all.size()), all);
    EXPECT_TRUE(OnOwner([](CDeviceLink& l) { return l.WaitUntilSent(5s); }));
    // After WaitUntilSent reports everything written, no byte beyond the expected frames may
    // follow.
    EXPECT_TRUE(ReadFarEnd(1, 200ms).empty());
    // No error may reach the owner while all of this is written.
    EXPECT_TRUE(m_owner.Errors().empty());
}

TEST_F(DeviceLinkTest, ConnectionFlagFollowsAcknowledgementAndDisconnectOnly) {
    EXPECT_FALSE(OnOwner([](CDeviceLink& l) { return l.IsConnected(); }));

    // Port never opened: Disconnect still leaves the link disconnected.
    OnOwner([](CDeviceLink& l) {
        // Setting the flag by hand stands in for the instrument's acknowledgement of Connect.
        l.SetConnected(true);
        l.Disconnect();
    });
    EXPECT_FALSE(OnOwner([](CDeviceLink& l) { return l.IsConnected(); }));

    // Closing the port does not touch the flag.
    ASSERT_TRUE(OnOwner([](CDeviceLink& l) { return l.OpenPort(kPort, 9600); }));
    OnOwner([](CDeviceLink& l) {
        l.SetConnected(true);
        // ClosePort closes the line only; IsConnected stays true until Disconnect, as the next two
        // checks show.
        l.ClosePort();
    });
    EXPECT_FALSE(OnOwner([](CDeviceLink& l) { return l.IsPortOpen(); }));
    EXPECT_TRUE(OnOwner([](CDeviceLink& l) { return l.IsConnected(); }));
    OnOwner([](CDeviceLink& l) { l.Disconnect(); });
    EXPECT_FALSE(OnOwner([](CDeviceLink& l) { return l.IsConnected(); }));
    // Disconnect on a closed port clears the flag, but sends no frame.
    EXPECT_TRUE(ReadFarEnd(1, 200ms).empty());  // nothing is written with the port closed
}

TEST_F(DeviceLinkTest, OpenPortLeavesAnOpenPortAsItIs) {
    ASSERT_TRUE(OnOwner([](CDeviceLink& l) { return l.OpenPort(kPort, 9600); }));
    EXPECT_EQ(ReadLineRate(m_pty.slave), 9600u);
    // OpenPort on a port that is already open returns true and leaves the rate at 9600, ignoring
    // the 19200 it is given.
    EXPECT_TRUE(OnOwner([](CDeviceLink& l) { return l.OpenPort(kPort, 19200); }));
    EXPECT_EQ(ReadLineRate(m_pty.slave), 9600u);

    // Closed first, the port opens at the new rate.
    OnOwner([](CDeviceLink& l) { l.ClosePort(); });
    EXPECT_FALSE(OnOwner([](CDeviceLink& l) { return l.IsPortOpen(); }));
    ASSERT_TRUE(OnOwner([](CDeviceLink& l) { return l.OpenPort(kPort, 19200); }));
    EXPECT_TRUE(OnOwner([](CDeviceLink& l) { return l.IsPortOpen(); }));
    EXPECT_EQ(ReadLineRate(m_pty.slave), 19200u);
    // The Connect frame must still arrive unchanged after reopening at the new rate.
    OnOwner([](CDeviceLink& l) { l.Connect(); });
    EXPECT_EQ(ReadFarEnd(14), Bytes({0x24, 0xA1, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                     0x08, 0x09, 0x2D, 0x2A}));
}

TEST_F(DeviceLinkTest, PortThatDoesNotExistStaysClosedWithoutABox) {
    // Port 0 has no link in the ports folder, so opening it fails; the empty Errors() below shows
    // that no message reached the owner.
    EXPECT_FALSE(OnOwner([](CDeviceLink& l) { return l.OpenPort(0, 9600); }));
    EXPECT_FALSE(OnOwner([](CDeviceLink& l) { return l.IsPortOpen(); }));
    // A command on the closed port is dropped quietly.
    OnOwner([](CDeviceLink& l) { l.Connect(); });
    EXPECT_TRUE(ReadFarEnd(1, 200ms).empty());
    EXPECT_TRUE(m_owner.Errors().empty());
}

}  // namespace

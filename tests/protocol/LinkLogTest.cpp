// The line's diagnostics on a real pseudo-terminal: the port opened, written to, closed and
// gone, each with the device path, and every frame written in hexadecimal.

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/DeviceLink.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ThreadOwner.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class LinkLogTest : public testing::Test {
protected:
    void SetUp() override {
        m_pty.Link(m_portsDir.path, 5);
        m_owner.Run([this] { m_link = std::make_unique<CDeviceLink>(&m_owner); });
    }
    void TearDown() override {
        m_owner.Run([this] { m_link.reset(); });
    }

    // Waits (up to a generous bound) until a line of the channel starts with prefix.
    std::string WaitFor(LogChannel channel, const std::string& prefix) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            for (const CLogCapture::Line& line : m_log.Take()) {
                m_seen.push_back(line);
            }
            const auto it = std::find_if(m_seen.begin(), m_seen.end(), [&](const auto& line) {
                return line.channel == channel && line.text.rfind(prefix, 0) == 0;
            });
            if (it != m_seen.end()) {
                return it->text;
            }
            std::this_thread::sleep_for(5ms);
        }
        return "(no line starting with \"" + prefix + "\")";
    }

    CLogCapture m_log;
    std::vector<CLogCapture::Line> m_seen;
    CThreadOwner m_owner;
    std::unique_ptr<CDeviceLink> m_link;
    PortsDir m_portsDir;
    PtyPair m_pty;
};

TEST_F(LinkLogTest, OpenWriteCloseAndFailedOpen) {
    const std::string device = (fs::path(m_portsDir.path) / "com5").string();
    ASSERT_TRUE(m_owner.Run([this] { return m_link->OpenPort(5, 19200); }));
    EXPECT_EQ(WaitFor(LogChannel::Serial, "opened"), "opened COM5 (" + device + ") at 19200 bit/s");

    m_owner.Run([this] { m_link->Connect(); });
    EXPECT_EQ(WaitFor(LogChannel::Frames, "wrote"),
              "wrote 24 a1 09 01 02 03 04 05 06 07 08 09 2d 2a");

    m_owner.Run([this] { m_link->ClosePort(); });
    EXPECT_EQ(WaitFor(LogChannel::Serial, "closed"), "closed COM5 (" + device + ")");

    // A link to a device that is not there.
    m_portsDir.Link(6, m_portsDir.path + "/no-such-tty");
    EXPECT_FALSE(m_owner.Run([this] { return m_link->OpenPort(6, 9600); }));
    EXPECT_EQ(WaitFor(LogChannel::Serial, "cannot open"),
              "cannot open COM6 (" + (fs::path(m_portsDir.path) / "com6").string() +
                  "): No such file or directory");
}

TEST_F(LinkLogTest, PortGoneNamesTheDevice) {
    ASSERT_TRUE(m_owner.Run([this] { return m_link->OpenPort(5, 9600); }));
    // The far end hangs up: the line reads EIO from now on.
    m_pty.HangUp();
    EXPECT_EQ(WaitFor(LogChannel::Serial, "gone"),
              "gone: " + (fs::path(m_portsDir.path) / "com5").string());
}

}  // namespace

// The driver with an owner on a Qt event loop: the port messages cross into the Qt thread
// through the platform bridge, as they do for the main window.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <numeric>
#include <vector>

#include "platform/UiBridge.h"
#include "serial/SerialPort.h"
#include "tests/support/PtyPair.h"

using namespace std::chrono_literals;

namespace {

// Owner whose PostToOwner hands each call to the bridge, so the driver's messages run on the
// bridge's thread. It records bytes, removals, the last port and error texts, which the test
// checks after pumping events.
class CQtOwner : public CPortOwner {
public:
    void PostToOwner(std::function<void()> fn) override { m_bridge.Post(std::move(fn)); }
    void OnPortMessage(unsigned msg, unsigned wParam, unsigned lParam) override {
        // Latches false on the first message seen off the bridge's thread and stays false.
        bAllOnQtThread = bAllOnQtThread && QThread::currentThread() == m_bridge.thread();
        if (msg == WM_PORT_RXCHAR) {
            // For a received byte, wParam holds its value, and lParam holds the port number for
            // every message.
            bytes.push_back(static_cast<uint8_t>(wParam));
        } else if (msg == WM_PORT_GONE) {
            ++nGone;
        }
        nLastPort = lParam;
    }
    void OnPortError(const PortError& error) override { errors.push_back(FormatPortError(error)); }

    std::vector<uint8_t> bytes;
    int nGone = 0;
    unsigned nLastPort = 0;
    bool bAllOnQtThread = true;
    std::vector<std::string> errors;

private:
    CUiBridge m_bridge;
};

template <class Pred>
bool ProcessEventsUntil(Pred pred, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred() && std::chrono::steady_clock::now() < until) {
        // WaitForMoreEvents blocks until an event arrives or 20 ms pass, so the deadline is
        // checked at least that often without spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return pred();
}

TEST(SerialPortQt, BytesAndRemovalReachTheOwnerOnTheQtThread) {
    int argc = 1;
    char name[] = "serial_port_qt_test";
    char* argv[] = {name, nullptr};
    // The application object must exist before the bridge and event processing are used, and argc
    // and argv must outlive it.
    QCoreApplication app(argc, argv);

    PortsDir dir;
    PtyPair pty;
    dir.Link(2, pty.slaveName);
    CQtOwner owner;
    CSerialPort port;
    ASSERT_TRUE(port.Initialise(&owner, 2, 115200));
    ASSERT_TRUE(port.StartMonitor());

    std::vector<uint8_t> all(256);
    // Every byte value from 0 to 255 appears once, in order, so a lost, doubled or altered byte
    // shows.
    std::iota(all.begin(), all.end(), 0);
    pty.Write(all);
    ASSERT_TRUE(ProcessEventsUntil([&] { return owner.bytes.size() >= 256; }, 5s));
    EXPECT_EQ(owner.bytes, all);
    EXPECT_EQ(owner.nLastPort, 2u);

    port.Send(all.data(), all.size());
    EXPECT_EQ(pty.Read(256, 5s), all);

    // Dropping the master ends the line as an unplugged adapter would, and the driver must then
    // report the removal and close.
    pty.CloseMaster();
    ASSERT_TRUE(ProcessEventsUntil([&] { return owner.nGone > 0; }, 1s));
    // Pumping goes on for 100 ms after the first removal, so a second report would still be
    // counted.
    ProcessEventsUntil([] { return false; }, 100ms);
    EXPECT_EQ(owner.nGone, 1);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(owner.bAllOnQtThread);
    EXPECT_TRUE(owner.errors.empty());
}

}  // namespace

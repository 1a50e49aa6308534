// The receive path as the main window runs it (driver, quiet-line report, receiver) on a
// pseudo-terminal: a whole frame that follows a torn frame or line noise after a pause is
// dispatched at once, not held back behind the debris.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "protocol/DeviceLink.h"
#include "protocol/ResponseReceiver.h"
#include "tests/support/NullResponseHandler.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ThreadOwner.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Records the title-screen frames (0x5b) with the time each was dispatched.
class TitleCounter : public CNullResponseHandler {
public:
    std::vector<Clock::time_point> titles;
    void OnTitleScreen() override { titles.push_back(Clock::now()); }
};

TEST(LineResync, WholeFrameAfterTornFrameOrNoiseIsDispatchedAtOnce) {
    PortsDir dir;
    PtyPair pty;
    dir.Link(3, pty.slaveName);
    CThreadOwner owner(false);
    TitleCounter handler;
    CResponseReceiver receiver(&handler,
                               [&] { owner.PostToOwner([&] { receiver.OnPortFrame(); }); });
    owner.SetMessageHandler([&](unsigned msg, unsigned wParam, unsigned) {
        if (msg == WM_PORT_RXCHAR) {
            receiver.OnPortRxChar(static_cast<uint8_t>(wParam));
        } else if (msg == WM_PORT_IDLE) {
            receiver.DropPartialFrame();
        }
    });
    auto link = owner.Run([&] { return std::make_unique<CDeviceLink>(&owner); });
    ASSERT_TRUE(owner.Run([&] { return link->OpenPort(3, 9600); }));

    const Bytes title = {0x24, 0x5B, 0x01, 0x00, 0x00, 0x2A};
    // Half a history record, and a stray start byte whose "length" is the title's code.
    const Bytes torn = {0x24, 0x4C, 0x3D, 0x05, 0x18, 0x0C, 0x1F, 0x0A, 0x2D, 0x01, 0x24};
    std::mt19937 rng(7);
    Clock::duration slowest{};
    constexpr int kTrials = 20;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(trial);
        Bytes debris = torn;
        if (trial % 2 == 1) {
            // 2 KiB of line noise, ending in a start byte.
            debris.resize(2048);
            std::generate(debris.begin(), debris.end(), [&] { return uint8_t(rng()); });
            debris.back() = 0x24;
        }
        pty.Write(debris);
        std::this_thread::sleep_for(200ms);
        const size_t before = owner.Run([&] { return handler.titles.size(); });
        const auto sent = Clock::now();
        pty.Write(title);
        Clock::time_point dispatched{};
        const auto until = sent + 5s;
        while (Clock::now() < until) {
            const bool done = owner.Run([&] {
                if (handler.titles.size() > before) {
                    dispatched = handler.titles.back();
                    return true;
                }
                return false;
            });
            if (done) {
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_NE(dispatched, Clock::time_point{}) << "the title frame was held back";
        slowest = std::max(slowest, dispatched - sent);
        // Measured well below 10 ms; the bound leaves room for a loaded machine.
        EXPECT_LT(dispatched - sent, 500ms);
    }
    std::printf("slowest dispatch after debris: %.1f ms\n",
                std::chrono::duration<double, std::milli>(slowest).count());
    owner.Run([&] { link.reset(); });
}

}  // namespace

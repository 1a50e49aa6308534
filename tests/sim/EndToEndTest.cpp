// The program's own line stack against the simulator on a real pseudo-terminal: the device
// link writes the commands through the serial driver, the driver's bytes go through the
// response receiver on a plain std::thread owner, and every dispatched frame is recorded.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "protocol/DeviceLink.h"
#include "protocol/ResponseReceiver.h"
#include "sim/Simulator.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ThreadOwner.h"

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace {

// The simulator's link is created as com5 in the folder that QUORIX_PORTS_DIR names, and OpenPort
// is given the same number, so the two must change together.
constexpr int kPort = 5;
// The simulator's clock always returns these six values, and they come back as the last six bytes
// of every history index entry.
const sim::DateTime kClock = {25, 3, 9, 8, 5, 7};
// Three 8-byte memo fields, in the order ThreeMemoSaves shows: device number, tester, location. A
// Connect answers with all 24 bytes, and a stored record carries them too.
const sim::Memos kMemos = {10, 11, 1,  2, 62, 62, 62, 62, 29, 40, 54, 55,
                           40, 53, 62, 1, 0,  1,  2,  3,  4,  5,  6,  7};

// One dispatched frame: its response code, the payload the handler got and, for progress
// frames, the count handed with it.
struct Event {
    // Set by which callback ran, not read from the frame. A memo save maps to one of three codes
    // according to its field.
    uint8_t code = 0;
    Bytes payload;
    // Stays 0 for every frame except progress frames, which carry the receiver's running count.
    int count = 0;
};

// Turns each handler callback into an Event under a mutex. The callbacks arrive on the owner's
// thread, as wired in SetUp, while the test thread waits in Next and Quiet.
class CRecordingHandler : public CResponseHandler {
public:
    void OnConnectAck(std::span<const uint8_t> p) override { Add(0x1a, p); }
    void OnParametersRead(std::span<const uint8_t> p) override { Add(0x1b, p); }
    void OnHistoryIndexEntry(std::span<const uint8_t> p) override { Add(0x1c, p); }
    void OnDisconnected() override { Add(0x2a, {}); }
    void OnHistoryCleared() override { Add(0x2c, {}); }
    void OnMemoSaved(MemoField field) override {
        // DeviceNumber records 0x2d, Tester 0x3d and any other field 0x4d, which is the order
        // ThreeMemoSaves expects.
        Add(field == MemoField::DeviceNumber ? 0x2d : field == MemoField::Tester ? 0x3d : 0x4d, {});
    }
    void OnPrintDone() override { Add(0x3b, {}); }
    void OnHistoryUpload() override { Add(0x3c, {}); }
    void OnSaveDone() override { Add(0x4b, {}); }
    void OnHistoryRecord(std::span<const uint8_t> p) override { Add(0x4c, p); }
    void OnTitleScreen() override { Add(0x5b, {}); }
    void OnPowerOff() override { Add(0x6b, {}); }
    void OnPowerRamp(uint8_t p0) override { Add(0xab, Bytes{p0}); }
    void OnTestPreparing(uint8_t p0) override { Add(0xbb, Bytes{p0}); }
    void OnTestProgress(std::span<const uint8_t> p, int count) override { Add(0xcb, p, count); }
    void OnTestResult(std::span<const uint8_t> p) override { Add(0xdb, p); }
    void OnPowerError(uint8_t p0) override { Add(0xeb, Bytes{p0}); }
    void OnPowerOutput() override { Add(0xfb, {}); }

    // Waits until n frames have been dispatched in all (generous deadline), then returns the
    // new ones since the last call.
    std::vector<Event> Next(size_t n, std::chrono::milliseconds deadline = 10s) {
        std::unique_lock lock(m_mutex);
        // A timeout is not an error here: whatever has arrived is returned, so a short run fails
        // on the codes comparison instead of hanging.
        m_cv.wait_for(lock, deadline, [&] { return m_events.size() >= m_nTaken + n; });
        std::vector<Event> out(m_events.begin() + static_cast<long>(m_nTaken), m_events.end());
        // Everything is marked taken, not just n. If 25 frames arrived while 22 were awaited, all
        // 25 are returned and the three extra ones show up as a mismatch.
        m_nTaken = m_events.size();
        return out;
    }
    // True when no further frame is dispatched within the window.
    bool Quiet(std::chrono::milliseconds window) {
        std::unique_lock lock(m_mutex);
        // Only frames past m_nTaken count, and m_nTaken is not moved. A frame that arrived before
        // the call and was never taken makes this false at once.
        return !m_cv.wait_for(lock, window, [&] { return m_events.size() > m_nTaken; });
    }

private:
    void Add(uint8_t code, std::span<const uint8_t> p, int count = 0) {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back({code, Bytes(p.begin(), p.end()), count});
        }
        // The notify comes after the lock is released, so the waiting thread can take the mutex
        // straight away.
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
    size_t m_nTaken = 0;
};

std::vector<uint8_t> Codes(const std::vector<Event>& events) {
    std::vector<uint8_t> codes;
    for (const Event& e : events) {
        codes.push_back(e.code);
    }
    return codes;
}

// The codes of a whole measurement: preparing, 20 progress frames, the result.
std::vector<uint8_t> RunCodes(size_t progress = 20) {
    // With the default of 20 this is 22 codes, hence the Next(22) calls. A run that lost one
    // progress frame passes 19 and gets 21.
    std::vector<uint8_t> codes{0xbb};
    codes.insert(codes.end(), progress, 0xcb);
    codes.push_back(0xdb);
    return codes;
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/quorix-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        // Set before OpenPort below, which is given only a port number while the link lives in
        // this folder.
        setenv("QUORIX_PORTS_DIR", m_dir.c_str(), 1);

        m_sim = std::make_unique<sim::CSimulator>(
            sim::SimOptions{true, 11, [] { return kClock; }, nullptr});
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
        ASSERT_TRUE(m_sim->CreateLink(m_dir + "/com" + std::to_string(kPort), &error)) << error;
        // Replaces the instrument's memos with kMemos, which Connect answers and stored records
        // are compared against.
        m_sim->WithInstrument([](sim::CInstrument& i) { return i.m_memos = kMemos; });

        // The frame callback does not call OnPortFrame directly but posts it to the owner, so
        // frame dispatch runs on the same thread as OnPortRxChar below.
        m_receiver = std::make_unique<CResponseReceiver>(
            &m_handler, [this] { m_owner.PostToOwner([this] { m_receiver->OnPortFrame(); }); });
        m_owner.SetMessageHandler([this](unsigned msg, unsigned wParam, unsigned) {
            // Each WM_PORT_RXCHAR carries one received byte in wParam. Other messages are ignored
            // here, though the owner still counts WM_PORT_GONE (see the pulled-cable test).
            if (msg == WM_PORT_RXCHAR) {
                m_receiver->OnPortRxChar(static_cast<uint8_t>(wParam));
            }
        });
        m_link = std::make_unique<CDeviceLink>(&m_owner);
        // Opened on the owner's thread, as every later link call is through Do. Run hands back
        // OpenPort's result.
        ASSERT_TRUE(m_owner.Run([this] { return m_link->OpenPort(kPort, 9600); }));
    }

    void TearDown() override {
        // m_link is null only when SetUp failed before making it. Otherwise the port is closed on
        // the owner's thread before the link is destroyed and the simulator stops.
        if (m_link) {
            m_owner.Run([this] {
                m_link->ClosePort();
                return 0;
            });
        }
        m_link.reset();
        if (m_sim) {
            m_sim->Stop();
        }
        // Removed last, after the simulator that made the link in it has stopped.
        std::filesystem::remove_all(m_dir);
        unsetenv("QUORIX_PORTS_DIR");
    }

    // Runs a link operation on the owner's thread, as the program does.
    template <typename F>
    void Do(F fn) {
        // Run returns the lambda's value, so it waits for fn to finish; the 0 only gives Run
        // something to return.
        m_owner.Run([&] {
            fn(*m_link);
            return 0;
        });
    }

    void StartMeasurement(uint8_t mode = 2) {
        // With a first argument of 1 the simulator answers with a full measurement run, while the
        // power tests pass 2 and get power frames instead. The first three arguments reappear at
        // the start of a stored record.
        Do([mode](CDeviceLink& l) { l.StartTest(1, 5, mode, 3, 1, 20, 20); });
    }

    std::string m_dir;
    std::unique_ptr<sim::CSimulator> m_sim;
    CRecordingHandler m_handler;
    std::unique_ptr<CResponseReceiver> m_receiver;
    CThreadOwner m_owner;
    std::unique_ptr<CDeviceLink> m_link;
};

TEST_F(EndToEndTest, ConnectDeliversTheMemoPayload) {
    Do([](CDeviceLink& l) { l.Connect(); });
    const auto events = m_handler.Next(1);
    ASSERT_EQ(Codes(events), (std::vector<uint8_t>{0x1a}));
    EXPECT_EQ(events[0].payload, Bytes(kMemos.begin(), kMemos.end()));
}

TEST_F(EndToEndTest, ReadParametersAfterAStartGivesTheSameNineBytes) {
    Do([](CDeviceLink& l) { l.StartTest(5, 9, 1, 6, 2, 300, 45); });
    // The run must be taken in full before ReadParameters, or its frames would be mixed into the
    // next Next(1).
    EXPECT_EQ(Codes(m_handler.Next(22)), RunCodes());
    Do([](CDeviceLink& l) { l.ReadParameters(); });
    const auto events = m_handler.Next(1);
    ASSERT_EQ(Codes(events), (std::vector<uint8_t>{0x1b}));
    // The first five arguments as given, then 300 as 0x01 0x2C and 45 as 0x00 0x2D, each in two
    // bytes with the high byte first.
    EXPECT_EQ(events[0].payload, (Bytes{0x05, 0x09, 0x01, 0x06, 0x02, 0x01, 0x2C, 0x00, 0x2D}));
}

TEST_F(EndToEndTest, MeasurementCountsProgressThenDeliversOneResult) {
    // Two runs in one session show that the progress count starts again at 1 for the second run.
    for (int run = 0; run < 2; ++run) {
        StartMeasurement();
        const auto events = m_handler.Next(22);
        ASSERT_EQ(Codes(events), RunCodes()) << "run " << run;
        EXPECT_EQ(events[0].payload, Bytes{0x01});
        for (int i = 1; i <= 20; ++i) {
            EXPECT_EQ(events[static_cast<size_t>(i)].count, i) << "run " << run;
            EXPECT_EQ(events[static_cast<size_t>(i)].payload.size(), 12U);
        }
        // Progress frames carry 12 bytes and the result 22; Quiet then shows that nothing follows
        // the result.
        EXPECT_EQ(events[21].payload.size(), 22U);
        EXPECT_TRUE(m_handler.Quiet(200ms));
    }
}

TEST_F(EndToEndTest, PowerSourceOnAndOff) {
    Do([](CDeviceLink& l) { l.StartTest(2, 5, 1, 2, 1, 20, 20); });
    const auto on = m_handler.Next(2);
    ASSERT_EQ(Codes(on), (std::vector<uint8_t>{0xab, 0xfb}));
    // A successful ramp carries 01, and a failed power-on carries 00 instead (see
    // InstrumentFailuresAreDelivered).
    EXPECT_EQ(on[0].payload, Bytes{0x01});
    Do([](CDeviceLink& l) { l.PowerOff(); });
    EXPECT_EQ(Codes(m_handler.Next(1)), (std::vector<uint8_t>{0x6b}));
}

TEST_F(EndToEndTest, SaveIndexReadDeleteClear) {
    StartMeasurement();
    const auto run = m_handler.Next(22);
    ASSERT_EQ(Codes(run), RunCodes());
    Do([](CDeviceLink& l) {
        l.InstrumentPrint();
        l.InstrumentSave();
        l.InstrumentSave();
    });
    // Print is answered once and each save once, in command order.
    EXPECT_EQ(Codes(m_handler.Next(3)), (std::vector<uint8_t>{0x3b, 0x4b, 0x4b}));

    Do([](CDeviceLink& l) { l.RequestHistoryIndex(); });
    const auto index = m_handler.Next(2);
    ASSERT_EQ(Codes(index), (std::vector<uint8_t>{0x1c, 0x1c}));
    // One entry per saved record: the first byte is 2 while two records exist, the second is the
    // entry's number, and the six clock values follow.
    EXPECT_EQ(index[0].payload, (Bytes{2, 1, 25, 3, 9, 8, 5, 7}));
    EXPECT_EQ(index[1].payload, (Bytes{2, 2, 25, 3, 9, 8, 5, 7}));

    Do([](CDeviceLink& l) { l.ReadHistoryRecord(2); });
    const auto record = m_handler.Next(1);
    ASSERT_EQ(Codes(record), (std::vector<uint8_t>{0x4c}));
    ASSERT_EQ(record[0].payload.size(), 61U);
    // The record starts with StartMeasurement's first three StartTest arguments: 1, 5 and mode 2.
    EXPECT_EQ(Bytes(record[0].payload.begin(), record[0].payload.begin() + 3), (Bytes{1, 5, 2}));
    // Zx, Vx, Ix and φ of the stored record are those of the result.
    EXPECT_EQ(Bytes(record[0].payload.begin() + 7, record[0].payload.begin() + 23),
              Bytes(run[21].payload.begin(), run[21].payload.begin() + 16));
    EXPECT_EQ(Bytes(record[0].payload.begin() + 31, record[0].payload.begin() + 55),
              Bytes(kMemos.begin(), kMemos.end()));

    Do([](CDeviceLink& l) { l.DeleteHistoryRecord(1); });
    EXPECT_EQ(Codes(m_handler.Next(1)), (std::vector<uint8_t>{0x3c}));
    Do([](CDeviceLink& l) { l.RequestHistoryIndex(); });
    const auto after = m_handler.Next(1);
    ASSERT_EQ(Codes(after), (std::vector<uint8_t>{0x1c}));
    // After record 1 is deleted, the former record 2 is listed as number 1 of 1.
    EXPECT_EQ(after[0].payload, (Bytes{1, 1, 25, 3, 9, 8, 5, 7}));

    Do([](CDeviceLink& l) { l.ClearHistory(); });
    EXPECT_EQ(Codes(m_handler.Next(1)), (std::vector<uint8_t>{0x2c}));
    Do([](CDeviceLink& l) { l.RequestHistoryIndex(); });
    // An empty history gets no index frame at all, so silence is the expected outcome.
    EXPECT_TRUE(m_handler.Quiet(300ms));
}

TEST_F(EndToEndTest, ThreeMemoSaves) {
    Do([](CDeviceLink& l) {
        l.SaveDeviceNumber({1, 2, 3, 4, 5, 6, 7, 8});
        l.SaveTester({36, 62, 37, 62, 62, 62, 62, 62});
        l.SaveLocation({61, 60, 59, 58, 57, 56, 55, 54});
        l.Connect();
    });
    const auto events = m_handler.Next(4);
    ASSERT_EQ(Codes(events), (std::vector<uint8_t>{0x2d, 0x3d, 0x4d, 0x1a}));
    // The Connect after the saves reads the memos back as the three 8-byte fields in save order.
    EXPECT_EQ(events[3].payload, (Bytes{1,  2,  3,  4,  5,  6,  7,  8,  36, 62, 37, 62,
                                        62, 62, 62, 62, 61, 60, 59, 58, 57, 56, 55, 54}));
}

TEST_F(EndToEndTest, GarbageBetweenFramesLosesNothing) {
    // Puts garbage bytes between frames. The receiver must find each start byte again without
    // losing a frame.
    m_sim->SetGarbage(40);
    StartMeasurement();
    EXPECT_EQ(Codes(m_handler.Next(22)), RunCodes());
    Do([](CDeviceLink& l) { l.Connect(); });
    const auto events = m_handler.Next(1);
    ASSERT_EQ(Codes(events), (std::vector<uint8_t>{0x1a}));
    EXPECT_EQ(events[0].payload, Bytes(kMemos.begin(), kMemos.end()));
}

TEST_F(EndToEndTest, ACorruptedFrameCostsOnlyItself) {
    struct Case {
        sim::Corruption how;
        const char* name;
        size_t progress;  // progress frames that reach the handler
    };
    const Case cases[] = {
        {sim::Corruption::ChangeByte, "changed byte", 20},
        {sim::Corruption::NoEndByte, "end byte missing", 19},
        {sim::Corruption::DropByte, "byte dropped", 19},
    };
    for (const Case& c : cases) {
        // Spoils the next frame whose code is 0xcb, so each case damages the first progress frame
        // of its run.
        m_sim->CorruptNext(c.how, 0xcb);  // the first progress frame of the run
        StartMeasurement();
        const auto events = m_handler.Next(c.progress + 2);
        ASSERT_EQ(Codes(events), RunCodes(c.progress)) << c.name;
        for (size_t i = 1; i <= c.progress; ++i) {
            // Counts stay consecutive from 1 even when a frame was lost, so the count follows
            // frames delivered, not frames sent.
            EXPECT_EQ(events[i].count, static_cast<int>(i)) << c.name;
        }
        // Back's answer arriving alone, with nothing after it, shows that no fragment of the
        // damaged frame was left to merge with later bytes.
        Do([](CDeviceLink& l) { l.Back(); });
        EXPECT_EQ(Codes(m_handler.Next(1)), (std::vector<uint8_t>{0x5b})) << c.name;
        EXPECT_TRUE(m_handler.Quiet(200ms)) << c.name;
    }
}

TEST_F(EndToEndTest, InstrumentFailuresAreDelivered) {
    m_sim->FailNextMeasurement();
    StartMeasurement();
    auto events = m_handler.Next(1);
    ASSERT_EQ(Codes(events), (std::vector<uint8_t>{0xbb}));
    // A failed measurement is a single preparing frame carrying 00 where a good one carries 01.
    // The later Next calls show that no progress or result follows it.
    EXPECT_EQ(events[0].payload, Bytes{0x00});

    m_sim->FailNextPowerOn();
    Do([](CDeviceLink& l) { l.StartTest(2, 5, 1, 2, 1, 20, 20); });
    events = m_handler.Next(1);
    ASSERT_EQ(Codes(events), (std::vector<uint8_t>{0xab}));
    EXPECT_EQ(events[0].payload, Bytes{0x00});

    m_sim->PowerErrorNext(0xba);
    Do([](CDeviceLink& l) { l.StartTest(2, 5, 1, 2, 1, 20, 20); });
    events = m_handler.Next(2);
    ASSERT_EQ(Codes(events), (std::vector<uint8_t>{0xab, 0xeb}));
    // The power error follows the ramp frame and carries the value given to PowerErrorNext.
    EXPECT_EQ(events[1].payload, Bytes{0xba});

    // Nothing was left over: the next command is answered alone.
    Do([](CDeviceLink& l) { l.ReadParameters(); });
    EXPECT_EQ(Codes(m_handler.Next(1)), (std::vector<uint8_t>{0x1b}));
    EXPECT_TRUE(m_handler.Quiet(200ms));
}

TEST_F(EndToEndTest, SilenceCostsOnlyTheSilencedAnswer) {
    // 0xa1 picks the command whose answer is dropped. It is Connect's here, since only the 0x1b
    // answer arrives.
    m_sim->SilenceNext(0xa1);
    Do([](CDeviceLink& l) {
        l.Connect();
        l.ReadParameters();
    });
    EXPECT_EQ(Codes(m_handler.Next(1)), (std::vector<uint8_t>{0x1b}));
    EXPECT_TRUE(m_handler.Quiet(300ms));
    Do([](CDeviceLink& l) { l.Connect(); });
    // The silence covered only that one answer: the next Connect is answered normally.
    EXPECT_EQ(Codes(m_handler.Next(1)), (std::vector<uint8_t>{0x1a}));
}

TEST_F(EndToEndTest, PulledCableIsReportedAndTheLineCanBeReopened) {
    m_sim->HangUpOn(0xa1);
    Do([](CDeviceLink& l) { l.Connect(); });
    ASSERT_TRUE(
        m_owner.WaitFor([](CThreadOwner& o) { return o.CountUnlocked(WM_PORT_GONE) > 0; }, 10s));
    EXPECT_FALSE(m_owner.Run([this] { return m_link->IsPortOpen(); }));

    // The same port number opens again after the loss, and the line works as before.
    ASSERT_TRUE(m_owner.Run([this] { return m_link->OpenPort(kPort, 9600); }));
    Do([](CDeviceLink& l) { l.Connect(); });
    const auto events = m_handler.Next(1);
    ASSERT_EQ(Codes(events), (std::vector<uint8_t>{0x1a}));
    EXPECT_EQ(events[0].payload, Bytes(kMemos.begin(), kMemos.end()));
}

// With the log on, a frame the simulator sends without its end byte shows as exactly one
// line: the dropped frame, in hexadecimal, with its reason; the frames around it as read.
TEST_F(EndToEndTest, ADroppedFrameIsLoggedOnceWithItsReason) {
    CLogCapture log;
    // Spoils the next 0x1a frame, Connect's answer, by leaving off its end byte.
    m_sim->CorruptNext(sim::Corruption::NoEndByte, 0x1a);
    Do([](CDeviceLink& l) { l.Connect(); });
    Do([](CDeviceLink& l) { l.Back(); });
    // Back's answer is what Next waits for; the broken Connect answer arrived before it.
    ASSERT_EQ(Codes(m_handler.Next(1)), (std::vector<uint8_t>{0x5b}));

    std::vector<std::string> dropped;
    std::vector<std::string> read;
    for (const CLogCapture::Line& line : log.Take()) {
        if (line.text.rfind("dropped", 0) == 0) {
            dropped.push_back(line.text);
        } else if (line.text.rfind("read", 0) == 0) {
            read.push_back(line.text);
        }
    }
    ASSERT_EQ(dropped.size(), 1u);
    // 24 is the start byte, 1a the code and 18 the payload length, matching the 24 memo bytes.
    EXPECT_EQ(dropped[0].rfind("dropped frame 24 1a 18 ", 0), 0u) << dropped[0];
    EXPECT_NE(dropped[0].find(": no end byte 2a"), std::string::npos) << dropped[0];
    // Back's answer in full: start 24, code 5b, length 01, payload 01, checksum 01 (the sum of the
    // payload) and end byte 2a.
    EXPECT_EQ(read, (std::vector<std::string>{"read 24 5b 01 01 01 2a"}));
}

}  // namespace

// The response receiver: byte streams in, dispatched (code, payload) out.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "protocol/ResponseReceiver.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One handler call: the response code it stands for, the payload it received (p0 alone for
// the one-byte handlers, nothing for handlers without payload) and the progress count.
struct Call {
    uint8_t code = 0;
    Bytes payload;
    int count = 0;
    bool operator==(const Call&) const = default;
};

void PrintTo(const Call& c, std::ostream* os) {
    *os << std::hex << "{0x" << int(c.code) << " [";
    for (uint8_t b : c.payload) {
        *os << " " << int(b);
    }
    *os << " ]" << std::dec;
    if (c.count != 0) {
        *os << " count " << c.count;
    }
    *os << "}";
}

class RecordingHandler : public CResponseHandler {
public:
    std::vector<Call> calls;
    // Runs inside every handler call with the payload the handler received.
    std::function<void(std::span<const uint8_t>)> during;

    void OnConnectAck(std::span<const uint8_t> p) override { Record(0x1a, p); }
    void OnParametersRead(std::span<const uint8_t> p) override { Record(0x1b, p); }
    void OnHistoryIndexEntry(std::span<const uint8_t> p) override { Record(0x1c, p); }
    void OnDisconnected() override { Record(0x2a, {}); }
    void OnHistoryCleared() override { Record(0x2c, {}); }
    void OnMemoSaved(MemoField field) override {
        Record(field == MemoField::DeviceNumber ? 0x2d
               : field == MemoField::Tester     ? 0x3d
                                                : 0x4d,
               {});
    }
    void OnPrintDone() override { Record(0x3b, {}); }
    void OnHistoryUpload() override { Record(0x3c, {}); }
    void OnSaveDone() override { Record(0x4b, {}); }
    void OnHistoryRecord(std::span<const uint8_t> p) override { Record(0x4c, p); }
    void OnTitleScreen() override { Record(0x5b, {}); }
    void OnPowerOff() override { Record(0x6b, {}); }
    void OnPowerRamp(uint8_t p0) override { Record(0xab, std::span(&p0, 1)); }
    void OnTestPreparing(uint8_t p0) override { Record(0xbb, std::span(&p0, 1)); }
    void OnTestProgress(std::span<const uint8_t> p, int count) override { Record(0xcb, p, count); }
    void OnTestResult(std::span<const uint8_t> p) override { Record(0xdb, p); }
    void OnPowerError(uint8_t p0) override { Record(0xeb, std::span(&p0, 1)); }
    void OnPowerOutput() override { Record(0xfb, {}); }

private:
    void Record(uint8_t code, std::span<const uint8_t> payload, int count = 0) {
        calls.push_back({code, Bytes(payload.begin(), payload.end()), count});
        if (during) {
            during(payload);
        }
    }
};

// A receiver whose posted frame calls wait until the test serves them, as posted messages
// wait in an event loop.
struct Harness {
    RecordingHandler handler;
    int waitingPosts = 0;
    int totalPosts = 0;
    CResponseReceiver rx{&handler, [this] {
                             ++waitingPosts;
                             ++totalPosts;
                         }};

    void Feed(uint8_t b) {
        rx.OnPortRxChar(b);
        ASSERT_GE(rx.RxLength(), 0);
        ASSERT_LE(rx.RxLength(), CResponseReceiver::kBufferSize);
    }
    void Feed(const Bytes& bytes) {
        for (uint8_t b : bytes) {
            Feed(b);
        }
    }
    void ServePosts() {
        while (waitingPosts > 0) {
            --waitingPosts;
            rx.OnPortFrame();
        }
    }
};

// Test-side frame builder for long payloads (the unexamined byte is 0x00).
Bytes Frame(uint8_t code, const Bytes& payload) {
    Bytes f = {0x24, code, static_cast<uint8_t>(payload.size())};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x00);
    f.push_back(0x2A);
    return f;
}

// n payload bytes 0x40, 0x41, ... (never 0x24 or 0x2A).
Bytes Counting(int n, uint8_t first = 0x40) {
    Bytes b;
    for (int i = 0; i < n; ++i) {
        b.push_back(static_cast<uint8_t>(first + i));
    }
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

const Bytes kDisconnected = {0x24, 0x2A, 0x01, 0x00, 0x00, 0x2A};
const Bytes kTitle = {0x24, 0x5B, 0x01, 0x00, 0x00, 0x2A};

// A result whose payload holds the bytes 24 2A 01 (inside a float) at frame offset 7.
const Bytes kResultPayload = {0x00, 0x00, 0x80, 0x3F, 0x24, 0x2A, 0x01, 0x42, 0x00, 0x00, 0x2A,
                              0x43, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};

struct StreamCase {
    std::string name;
    Bytes stream;
    int completed;  // frames completed, dispatched or not
    std::vector<Call> expected;
};

std::vector<StreamCase> StreamCases() {
    std::vector<StreamCase> cases;
    cases.push_back({"six bytes complete a frame", kDisconnected, 1, {{0x2a, {}}}});
    cases.push_back(
        {"wrong length byte dropped, next frame received",
         Cat({{0x24, 0x1B, 0x08, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x2A},
              kDisconnected}),
         2,
         {{0x2a, {}}}});
    cases.push_back(
        {"0x24 in a payload being assembled is data",
         {0x24, 0x1B, 0x09, 0x24, 0x2A, 0x01, 0x00, 0x00, 0x2A, 0x07, 0x08, 0x09, 0x00, 0x2A},
         1,
         {{0x1b, {0x24, 0x2A, 0x01, 0x00, 0x00, 0x2A, 0x07, 0x08, 0x09}}}});
    cases.push_back({"result bytes 24 2A 01 never reach the disconnect handler",
                     Frame(0xdb, kResultPayload),
                     1,
                     {{0xdb, kResultPayload}}});
    cases.push_back(
        {"codes outside the table ignored",
         Cat({{0x24, 0x25, 0x01, 0x00, 0x00, 0x2A}, {0x24, 0x99, 0x01, 0x00, 0x00, 0x2A}, kTitle}),
         3,
         {{0x5b, {}}}});
    cases.push_back({"bytes before the first and between frames dropped",
                     Cat({{0x00, 0x2A, 0x11}, kDisconnected, {0xFF, 0x2A, 0x00, 0x01}, kTitle}),
                     2,
                     {{0x2a, {}}, {0x5b, {}}}});
    cases.push_back({"checksum place not examined, p0 passed on",
                     {0x24, 0xAB, 0x01, 0x07, 0xFF, 0x2A, 0x24, 0xBB, 0x01, 0x02, 0x11, 0x2A, 0x24,
                      0xEB, 0x01, 0x03, 0x2A, 0x2A},
                     3,
                     {{0xab, {0x07}}, {0xbb, {0x02}}, {0xeb, {0x03}}}});
    cases.push_back({"progress counted from the last result",
                     Cat({Frame(0xcb, Counting(12)), Frame(0xcb, Counting(12, 0x50)),
                          Frame(0xdb, Counting(22)), Frame(0xcb, Counting(12, 0x60))}),
                     4,
                     {{0xcb, Counting(12), 1},
                      {0xcb, Counting(12, 0x50), 2},
                      {0xdb, Counting(22)},
                      {0xcb, Counting(12, 0x60), 1}}});
    cases.push_back({"longest table frame (0x4c, 66 bytes) and a 24-byte connect ack",
                     Cat({Frame(0x4c, Counting(61)), Frame(0x1a, Counting(24, 0x30))}),
                     2,
                     {{0x4c, Counting(61)}, {0x1a, Counting(24, 0x30)}}});
    // A frame that cannot complete is dropped and the receiver finds the next frame.
    cases.push_back(
        {"end byte missing",
         Cat({{0x24, 0x1B, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x00, 0x00},
              kDisconnected,
              kTitle}),
         2,
         {{0x2a, {}}, {0x5b, {}}}});
    cases.push_back(
        {"lost payload byte: the next start byte was already stored",
         Cat({{0x24, 0x1B, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x2A},
              kDisconnected,
              kTitle}),
         2,
         {{0x2a, {}}, {0x5b, {}}}});
    cases.push_back(
        {"lost start byte",
         Cat({{0x1B, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x00, 0x2A},
              kDisconnected}),
         1,
         {{0x2a, {}}}});
    cases.push_back(
        {"length byte 0 dropped", Cat({{0x24, 0x1B, 0x00}, kDisconnected}), 1, {{0x2a, {}}}});
    cases.push_back({"length beyond the buffer dropped at once",
                     Cat({{0x24, 0x1B, 0xFC}, kDisconnected}),
                     1,
                     {{0x2a, {}}}});
    {
        Bytes longest = {0x24, 0x77, 0xFB};
        longest.resize(3 + 251, 0x11);
        longest.push_back(0x00);
        longest.push_back(0x2A);
        cases.push_back({"a 256-byte frame fits", Cat({longest, kDisconnected}), 2, {{0x2a, {}}}});

        Bytes garbage = {0x24, 0x1B, 0xFB};
        garbage.resize(400, 0x00);
        cases.push_back({"400 bytes without a frame", Cat({garbage, kTitle}), 1, {{0x5b, {}}}});
    }
    {
        // A corrupted length byte (0xF1: 246 bytes) swallows the 40 frames behind it; they
        // are recovered from the stored bytes once the bogus frame fails.
        StreamCase c{"corrupted length byte costs only its own frame",
                     {0x24, 0x1B, 0xF1, 0x01, 0x02},
                     45,
                     {}};
        for (int i = 0; i < 45; ++i) {
            const uint8_t p0 = static_cast<uint8_t>(i);  // includes 0x24 and 0x2A
            c.stream.insert(c.stream.end(), {0x24, 0xAB, 0x01, p0, 0x00, 0x2A});
            c.expected.push_back({0xab, {p0}});
        }
        cases.push_back(c);
    }
    return cases;
}

enum class Feeding { Whole, ByteByByte, RandomSplit };

// Feeds the stream and serves the posted frame calls: all at the end, after every byte, or
// after randomly chosen bytes.
void RunCase(const StreamCase& c, Feeding feeding, unsigned seed = 0) {
    SCOPED_TRACE(c.name + (feeding == Feeding::Whole ? " (whole)"
                           : feeding == Feeding::ByteByByte
                               ? " (byte by byte)"
                               : " (split, seed " + std::to_string(seed) + ")"));
    Harness h;
    std::mt19937 rng(seed);
    for (uint8_t b : c.stream) {
        h.Feed(b);
        if (feeding == Feeding::ByteByByte || (feeding == Feeding::RandomSplit && rng() % 5 == 0)) {
            h.ServePosts();
        }
    }
    h.ServePosts();
    EXPECT_EQ(h.handler.calls, c.expected);
    EXPECT_EQ(h.totalPosts, c.completed);
    EXPECT_EQ(h.rx.PendingFrames(), 0u);
}

TEST(ResponseReceiver, StreamsDispatchTheSameFramesHoweverDelivered) {
    for (const StreamCase& c : StreamCases()) {
        RunCase(c, Feeding::Whole);
        RunCase(c, Feeding::ByteByByte);
        for (unsigned seed = 1; seed <= 20; ++seed) {
            RunCase(c, Feeding::RandomSplit, seed);
        }
    }
}

TEST(ResponseReceiver, DispatchTableRequiresEachCodesLength) {
    struct Row {
        uint8_t code;
        int length;
    };
    const Row rows[] = {{0x1a, 24}, {0x1b, 9},  {0x1c, 8},  {0x2a, 1}, {0x2c, 1},
                        {0x2d, 1},  {0x3b, 1},  {0x3c, 1},  {0x3d, 1}, {0x4b, 1},
                        {0x4c, 61}, {0x4d, 1},  {0x5b, 1},  {0x6b, 1}, {0xab, 1},
                        {0xbb, 1},  {0xcb, 12}, {0xdb, 22}, {0xeb, 1}, {0xfb, 1}};
    const std::vector<uint8_t> p0Codes = {0xab, 0xbb, 0xeb};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << int(row.code));
        Harness h;
        const Bytes payload = Counting(row.length, 0x61);
        h.Feed(Cat({Frame(row.code, Counting(row.length + 1)), Frame(row.code, payload)}));
        if (row.length > 1) {
            h.Feed(Frame(row.code, Counting(row.length - 1)));
        }
        h.ServePosts();

        Call expected{row.code, {}, row.code == 0xcb ? 1 : 0};
        const bool takesPayload = row.length > 1;
        const bool takesP0 = std::find(p0Codes.begin(), p0Codes.end(), row.code) != p0Codes.end();
        if (takesPayload || takesP0) {
            expected.payload = payload;
        }
        EXPECT_EQ(h.handler.calls, std::vector<Call>{expected});
    }
}

TEST(ResponseReceiver, CompletedFramesWaitForTheirPostedCall) {
    // The next frame's start byte arrives before the first frame has been dispatched.
    Harness h;
    h.Feed(Cat({Frame(0x1b, Counting(9)), Frame(0x1c, Counting(8, 0x70)), {0x24, 0x2A, 0x01}}));
    EXPECT_TRUE(h.handler.calls.empty());
    EXPECT_EQ(h.waitingPosts, 2);
    EXPECT_EQ(h.rx.PendingFrames(), 2u);

    h.rx.OnPortFrame();
    const std::vector<Call> twoFrames = {{0x1b, Counting(9)}, {0x1c, Counting(8, 0x70)}};
    EXPECT_EQ(h.handler.calls, twoFrames);
    // The partly received third frame is untouched by the dispatch.
    h.Feed({0x00, 0x00, 0x2A});
    EXPECT_EQ(h.waitingPosts, 3);
    h.ServePosts();
    std::vector<Call> all = twoFrames;
    all.push_back({0x2a, {}});
    EXPECT_EQ(h.handler.calls, all);
}

TEST(ResponseReceiver, NestedFrameCallContinuesWithTheNextFrame) {
    // A handler that shows a modal box runs a nested event loop, which serves the posted
    // frame calls waiting behind it.
    Harness h;
    int depth = 0;
    h.handler.during = [&](std::span<const uint8_t>) {
        if (depth == 0) {
            ++depth;
            h.ServePosts();
            --depth;
        }
    };
    h.Feed(Cat({Frame(0x1c, Counting(8, 0x40)), Frame(0x1c, Counting(8, 0x50)),
                Frame(0x1c, Counting(8, 0x60))}));
    h.ServePosts();
    h.rx.OnPortFrame();  // a late call finds nothing left
    const std::vector<Call> expected = {
        {0x1c, Counting(8, 0x40)}, {0x1c, Counting(8, 0x50)}, {0x1c, Counting(8, 0x60)}};
    EXPECT_EQ(h.handler.calls, expected);
}

TEST(ResponseReceiver, HandlerPayloadUnchangedByFramesHandledMeanwhile) {
    Harness h;
    Bytes stillSeen;
    bool nested = false;
    h.handler.during = [&](std::span<const uint8_t> payload) {
        if (nested) {
            return;
        }
        nested = true;
        const Bytes before(payload.begin(), payload.end());
        // Meanwhile the rest of a frame arrives and is handled, and the start of another.
        h.Feed(Cat({{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x00, 0x2A}, {0x24, 0x1B, 0x09, 0x24}}));
        h.ServePosts();
        stillSeen.assign(payload.begin(), payload.end());
        EXPECT_EQ(stillSeen, before);
    };
    h.Feed(Cat({Frame(0x1b, Counting(9, 0x40)), {0x24, 0x1B, 0x09, 0x01, 0x02, 0x03, 0x04}}));
    h.ServePosts();
    EXPECT_EQ(stillSeen, Counting(9, 0x40));
    h.Feed({0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x00, 0x00, 0x2A});
    h.ServePosts();
    const std::vector<Call> expected = {
        {0x1b, Counting(9, 0x40)},
        {0x1b, {0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E}},
        {0x1b, {0x24, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x00}},
    };
    EXPECT_EQ(h.handler.calls, expected);
}

TEST(ResponseReceiver, StartButtonZeroesTheProgressCount) {
    Harness h;
    h.Feed(Cat({Frame(0xcb, Counting(12)), Frame(0xcb, Counting(12))}));
    h.ServePosts();
    EXPECT_EQ(h.rx.ProgressCount(), 2);
    h.rx.ZeroProgressCount();
    h.Feed(Frame(0xcb, Counting(12)));
    h.ServePosts();
    ASSERT_EQ(h.handler.calls.size(), 3u);
    EXPECT_EQ(h.handler.calls[2].count, 1);
    h.Feed(Frame(0xdb, Counting(22)));
    h.ServePosts();
    EXPECT_EQ(h.rx.ProgressCount(), 0);
}

TEST(ResponseReceiver, ResetRxBufferEmptiesTheBuffer) {
    Harness h;
    h.Feed({0x24, 0x1B, 0x09, 0x01});
    EXPECT_EQ(h.rx.RxLength(), 4);
    EXPECT_FALSE(h.rx.IsFrameDone());
    h.rx.ResetRxBuffer();
    EXPECT_EQ(h.rx.RxLength(), 0);
}

// The line falls quiet (the driver's quiet-line report) between parts of a stream: a frame
// torn by the gap is dropped, whole frames stored behind its start are dispatched at once,
// and what comes after the gap is read afresh.
struct GapCase {
    std::string name;
    Bytes before;                // received before the line falls quiet
    Bytes after;                 // received after it
    std::vector<Call> atGap;     // dispatched by the time the gap has been handled
    std::vector<Call> expected;  // dispatched in all
};

std::vector<GapCase> GapCases() {
    const Bytes tornRecord = Cat({{0x24, 0x4C, 0x3D}, Counting(30)});  // 33 of 66 bytes
    const Bytes connectAck = Frame(0x1a, Counting(24, 0x30));
    return {
        {"stray start byte in front of a whole frame",
         Cat({{0x24}, kTitle}),
         {},
         {{0x5b, {}}},
         {{0x5b, {}}}},
        {"torn record, then the connect answer",
         tornRecord,
         connectAck,
         {},
         {{0x1a, Counting(24, 0x30)}}},
        {"torn frame whose stored bytes hold two whole frames and a torn one",
         Cat({{0x24, 0x1B, 0xF1, 0x01}, kDisconnected, kTitle, {0x24, 0x1C, 0x08, 0x24}}),
         kDisconnected,
         {{0x2a, {}}, {0x5b, {}}},
         {{0x2a, {}}, {0x5b, {}}, {0x2a, {}}}},
        {"noise ending in a start byte and a length",
         {0x00, 0x2A, 0x24, 0x24, 0x99},
         kTitle,
         {},
         {{0x5b, {}}}},
        {"gap right after a whole frame changes nothing",
         kTitle,
         kDisconnected,
         {{0x5b, {}}},
         {{0x5b, {}}, {0x2a, {}}}},
        {"gap inside a frame tears it even if its end would fit",
         {0x24, 0x2A, 0x01, 0x00},
         Cat({{0x00, 0x2A}, kTitle}),
         {},
         {{0x5b, {}}}},
    };
}

TEST(ResponseReceiver, QuietLineDropsTheTornFrameAndFreesTheFramesBehindIt) {
    for (const GapCase& c : GapCases()) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.Feed(c.before);
        h.ServePosts();
        h.rx.DropPartialFrame();
        h.ServePosts();
        EXPECT_EQ(h.handler.calls, c.atGap);
        EXPECT_TRUE(h.rx.RxLength() == 0 || h.rx.IsFrameDone());
        h.Feed(c.after);
        h.ServePosts();
        EXPECT_EQ(h.handler.calls, c.expected);
        EXPECT_EQ(h.rx.PendingFrames(), 0u);
    }
}

TEST(ResponseReceiver, ResetForgetsAFrameInTheMakingButNotACompletedOne) {
    // A frame completed before the port closed is still dispatched; the record torn by the
    // unplugging is forgotten, so the first answer on the new line is read whole.
    Harness h;
    h.Feed(Cat({kTitle, {0x24, 0x4C, 0x3D}, Counting(30)}));
    h.rx.Reset();
    EXPECT_EQ(h.rx.RxLength(), 0);
    EXPECT_TRUE(h.rx.IsFrameDone());
    h.Feed(Frame(0x1a, Counting(24, 0x30)));
    h.ServePosts();
    const std::vector<Call> expected = {{0x5b, {}}, {0x1a, Counting(24, 0x30)}};
    EXPECT_EQ(h.handler.calls, expected);
}

}  // namespace

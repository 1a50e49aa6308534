// The receiver's diagnostics: every frame read, and every byte or frame it drops with the
// reason, one line each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/ResponseReceiver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NullResponseHandler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Ignores every dispatch; only the log lines matter here.
class NullHandler : public CNullResponseHandler {
public:
};

// lines holds the expected log texts in order.
struct LogCase {
    const char* name;
    Bytes bytes;
    std::vector<std::string> lines;
};

class ReceiverLogTest : public testing::TestWithParam<LogCase> {};

TEST_P(ReceiverLogTest, OneLinePerFrameAndPerDrop) {
    CLogCapture log;
    NullHandler handler;
    CResponseReceiver receiver(&handler, {});
    for (uint8_t b : GetParam().bytes) {
        receiver.OnPortRxChar(b);
    }
    // OnPortFrame dispatches what completed; unknown-code and wrong-length drops are logged then,
    // after their own "read" line.
    receiver.OnPortFrame();

    std::vector<std::string> lines;
    for (const CLogCapture::Line& line : log.Take()) {
        // Every line, read or dropped, goes to the Frames channel.
        EXPECT_EQ(line.channel, LogChannel::Frames) << line.text;
        lines.push_back(line.text);
    }
    EXPECT_EQ(lines, GetParam().lines);
}

// In no_end_byte the sixth byte is 0x24 instead of 0x2a, so the first frame is dropped and that
// 0x24 starts the next frame. A length of 0xfc is rejected as soon as it arrives.
INSTANTIATE_TEST_SUITE_P(
    Streams, ReceiverLogTest,
    testing::Values(
        LogCase{"whole_frame", {0x24, 0x2a, 0x01, 0x00, 0x00, 0x2a}, {"read 24 2a 01 00 00 2a"}},
        LogCase{"bytes_between_frames",
                {0x55, 0xff, 0x24, 0x5b, 0x01, 0x00, 0x00, 0x2a},
                {"dropped byte 55: outside a frame", "dropped byte ff: outside a frame",
                 "read 24 5b 01 00 00 2a"}},
        // The end byte is missing: the next frame's start byte stands in its place.
        LogCase{"no_end_byte",
                {0x24, 0x6b, 0x01, 0x00, 0x00, 0x24, 0x5b, 0x01, 0x00, 0x00, 0x2a},
                {"dropped frame 24 6b 01 00 00 24: no end byte 2a", "read 24 5b 01 00 00 2a"}},
        // The first frame's length runs past a whole frame and a stray byte behind it.
        LogCase{"stray_byte_behind_a_frame",
                {0x24, 0x2a, 0x05, 0x24, 0x5b, 0x01, 0x00, 0x00, 0x2a, 0x77},
                {"dropped frame 24 2a 05 24 5b 01 00 00 2a 77: no end byte 2a",
                 "read 24 5b 01 00 00 2a", "dropped bytes 77: no start byte 24"}},
        LogCase{"zero_length",
                {0x24, 0x1a, 0x00},
                {"dropped frame 24 1a 00: payload length 0 or beyond the buffer"}},
        LogCase{"beyond_the_buffer",
                {0x24, 0x1a, 0xfc},
                {"dropped frame 24 1a fc: payload length 0 or beyond the buffer"}},
        LogCase{
            "unknown_code",
            {0x24, 0x99, 0x01, 0x07, 0x00, 0x2a},
            {"read 24 99 01 07 00 2a", "dropped frame 24 99 01 07 00 2a: unknown response code"}},
        LogCase{"wrong_length_for_code",
                {0x24, 0x2a, 0x02, 0x00, 0x00, 0x00, 0x2a},
                {"read 24 2a 02 00 00 00 2a",
                 "dropped frame 24 2a 02 00 00 00 2a: wrong payload length for its code"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no sink, QUORIX_LOG never evaluates its message argument, so formatting costs nothing, and
// LogEnabled is false even at Warning.
TEST(Log, WithoutSinkNothingIsFormatted) {
    SetLogSink({});
    bool formatted = false;
    auto text = [&formatted] {
        formatted = true;
        return std::string("x");
    };
    QUORIX_LOG(LogChannel::Frames, LogLevel::Debug, text());
    EXPECT_FALSE(formatted);
    EXPECT_FALSE(LogEnabled(LogChannel::Serial, LogLevel::Warning));
}

// Empty input gives an empty string, and no blank trails the last byte.
TEST(Log, HexBytesAreLowerCaseAndBlankSeparated) {
    EXPECT_EQ(HexBytes(Bytes{}), "");
    EXPECT_EQ(HexBytes(Bytes{0x00}), "00");
    EXPECT_EQ(HexBytes(Bytes{0x24, 0xa1, 0x0f, 0xff}), "24 a1 0f ff");
}

}  // namespace

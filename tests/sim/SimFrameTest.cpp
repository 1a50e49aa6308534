// The simulator's own frame code: responses as literal bytes, and the command parser's
// handling of noise, split input and damaged frames.

#include <gtest/gtest.h>

#include "sim/SimFrame.h"

using sim::Bytes;
using sim::CCommandParser;
using sim::Command;

namespace {

// A command frame is 14 bytes: start 0x24, code, length 9, nine payload bytes, an eight-bit
// payload sum and end 0x2A. Here the payload is 1 to 9, and 1 + 2 + … + 9 = 45 = 0x2D.
const Bytes kConnect = {0x24, 0xA1, 0x09, 0x01, 0x02, 0x03, 0x04,
                        0x05, 0x06, 0x07, 0x08, 0x09, 0x2D, 0x2A};
// The payload is 5 followed by zeros, so the sum byte is 0x05.
const Bytes kReadRecord5 = {0x24, 0xC4, 0x09, 0x05, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x2A};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Reduces parsed commands to their codes so whole sequences compare in one expectation.
std::vector<uint8_t> Codes(const std::vector<Command>& cmds) {
    std::vector<uint8_t> codes;
    for (const Command& c : cmds) {
        codes.push_back(c.code);
    }
    return codes;
}

}  // namespace

TEST(SimFrame, BuildsResponsesWithPayloadSumAndEndByte) {
    // A one-byte payload 0x01 gives length 0x01 and sum 0x01.
    EXPECT_EQ(sim::BuildResponse(0x2a, Bytes{0x01}), (Bytes{0x24, 0x2A, 0x01, 0x01, 0x01, 0x2A}));
    // The sum wraps at eight bits: 0x80 + 0x90 + 0x1E = 0x12E.
    EXPECT_EQ(sim::BuildResponse(0x1c, Bytes{0x80, 0x90, 0x1E}),
              (Bytes{0x24, 0x1C, 0x03, 0x80, 0x90, 0x1E, 0x2E, 0x2A}));
    Bytes f;
    // The float's bytes are appended least significant first: 47.5F is 0x423E0000, written as 00
    // 00 3E 42.
    sim::AppendFloat(f, 47.5F);
    EXPECT_EQ(f, (Bytes{0x00, 0x00, 0x3E, 0x42}));
}

TEST(SimFrame, ParsesPayloadOfACommand) {
    CCommandParser parser;
    std::vector<Command> out;
    parser.Feed(kReadRecord5, out);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0].code, 0xC4);
    EXPECT_EQ(out[0].payload, (std::array<uint8_t, 9>{5, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SimFrame, PicksGoodFramesOutOfDamagedInput) {
    Bytes badSum = kConnect;
    // Index 12 is the sum byte, index 13 the end byte and index 2 the length byte, which changes
    // from 9 to 8.
    badSum[12] = 0x2C;
    Bytes badEnd = kConnect;
    badEnd[13] = 0x00;
    Bytes badLength = kConnect;
    badLength[2] = 0x08;
    // A frame cut short: the next frame starts inside what would have been its payload.
    const Bytes cut(kConnect.begin(), kConnect.begin() + 6);

    struct Case {
        const char* name;
        Bytes input;
        std::vector<uint8_t> codes;
        size_t rejected;
    };
    // Noise ahead of a frame is skipped without counting as a rejected frame. A lone start byte at
    // the end is held as an unfinished frame, not rejected. Each damaged frame counts once, and
    // the good frame after it is still found.
    const Case cases[] = {
        {"noise before a frame", Cat({{0x00, 0x2A, 0xFF, 0x13}, kConnect}), {0xA1}, 0},
        {"wrong checksum", Cat({badSum, kReadRecord5}), {0xC4}, 1},
        {"wrong end byte", Cat({badEnd, kReadRecord5}), {0xC4}, 1},
        {"wrong length byte", Cat({badLength, kReadRecord5}), {0xC4}, 1},
        {"frame cut short", Cat({cut, kReadRecord5}), {0xC4}, 1},
        {"two frames back to back", Cat({kConnect, kReadRecord5}), {0xA1, 0xC4}, 0},
        {"start byte alone at the end", Cat({kConnect, {0x24}}), {0xA1}, 0},
    };
    for (const Case& c : cases) {
        CCommandParser parser;
        std::vector<Command> out;
        parser.Feed(c.input, out);
        EXPECT_EQ(Codes(out), c.codes) << c.name;
        EXPECT_EQ(parser.RejectedFrames(), c.rejected) << c.name;
    }
}

TEST(SimFrame, AssemblesAFrameDeliveredByteByByte) {
    CCommandParser parser;
    std::vector<Command> out;
    for (uint8_t b : Cat({kConnect, kReadRecord5})) {
        // Feeding one byte per call shows that the parser keeps its partial frame between Feed
        // calls.
        parser.Feed(std::span<const uint8_t>(&b, 1), out);
    }
    EXPECT_EQ(Codes(out), (std::vector<uint8_t>{0xA1, 0xC4}));
}

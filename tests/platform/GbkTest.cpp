/*
 * Checks that Utf8ToGbk turns screen texts into GBK bytes. Plain ASCII passes through unchanged,
 * and Chinese characters, Greek letters and full-width punctuation each become two bytes. A
 * character GBK cannot hold, or a malformed UTF-8 sequence, becomes '?' rather than failing the
 * call. A second test confirms that a long input is converted whole and in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Gbk.h"

namespace {

// Builds the expected GBK bytes from raw values, so the expectations do not depend on how this
// source file is encoded.
std::string Bytes(std::vector<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct GbkCase {
    const char* name;
    std::string utf8;
    std::string gbk;
};

TEST(Gbk, ConvertsScreenTextsAndMarksWhatGbkCannotHold) {
    const std::vector<GbkCase> cases = {
        {"empty", "", ""},
        {"ascii", "Ix=2.980A\r\n", "Ix=2.980A\r\n"},
        {"progress", "测试中……5%",
         Bytes({0xb2, 0xe2, 0xca, 0xd4, 0xd6, 0xd0, 0xa1, 0xad, 0xa1, 0xad, 0x35, 0x25})},
        {"resistivity", "ρ=3.142Ωm",
         Bytes({0xa6, 0xd1, 0x3d, 0x33, 0x2e, 0x31, 0x34, 0x32, 0xa6, 0xb8, 0x6d})},
        {"phase", "φ=-12.345°",
         Bytes({0xa6, 0xd5, 0x3d, 0x2d, 0x31, 0x32, 0x2e, 0x33, 0x34, 0x35, 0xa1, 0xe3})},
        {"fullwidth", "安全！", Bytes({0xb0, 0xb2, 0xc8, 0xab, 0xa3, 0xa1})},
        {"no GBK form", "a\U0001F600b", "a?b"},
        {"broken sequence", "\xe6\x41", "?A"},
        {"stray continuation byte", "x\x80y", "x?y"},
        {"cut off at the end", "x\xe6\xb5", "x?"},
    };
    for (const GbkCase& c : cases) {
        // A result is expected even for broken input, so bad sequences are replaced in the output
        // rather than refused. A lone lead byte before 'A' gives "?A", and a sequence cut off at
        // the end gives a single '?'.
        const std::optional<std::string> gbk = Utf8ToGbk(c.utf8);
        ASSERT_TRUE(gbk.has_value()) << c.name;
        EXPECT_EQ(*gbk, c.gbk) << c.name;
    }
}

TEST(Gbk, ConvertsTextLongerThanOneBuffer) {
    std::string utf8;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "测";  // e6 b5 8b, GBK b2 e2
    }
    const std::optional<std::string> gbk = Utf8ToGbk(utf8);
    ASSERT_TRUE(gbk.has_value());
    // 5000 three-byte UTF-8 characters, 15000 bytes in all, become 5000 two-byte GBK pairs, so
    // 10000 bytes.
    ASSERT_EQ(gbk->size(), 10000u);
    // Steps two bytes at a time so each pair is compared at its own offset, and a slip anywhere in
    // the long text shows where it happened.
    for (size_t i = 0; i < gbk->size(); i += 2) {
        ASSERT_EQ(gbk->substr(i, 2), Bytes({0xb2, 0xe2})) << "at " << i;
    }
}

}  // namespace

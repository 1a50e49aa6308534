/*
 * Checks how the five combo selections and the spacing distances become the 9-byte test-parameter
 * block, how a block read back turns into selections again, and how distance text is parsed. The
 * encode cases fit this layout: byte 0 is item index + 1, byte 1 is 2 × current index + 1, bytes 2
 * to 4 are mode, frequency and spacing index + 1, and bytes 5–6 and 7–8 hold distances a and b,
 * high byte first. For example, Defaults {0, 2, 1, 0, 0} with 20 m gives 01 05 02 01 01, then 00
 * 14 twice.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "screens/Parameters.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the fixed array into a vector so that EXPECT_EQ can compare it with the expected bytes
// and print both on failure.
Bytes ToVector(const std::array<uint8_t, 9>& a) {
    return Bytes(a.begin(), a.end());
}

// sel lists item, current, mode, frequency and spacing indices. nDistance counts only for equal
// spacing, and nDistA and nDistB only for unequal spacing.
struct EncodeCase {
    const char* name;
    ParameterIndices sel;
    uint8_t nDistance;
    int16_t nDistA;
    int16_t nDistB;
    Bytes expected;
};

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, Bytes) {
    const EncodeCase& c = GetParam();
    const TestParameters tp = EncodeTestParameters(c.sel, c.nDistance, c.nDistA, c.nDistB);
    EXPECT_EQ(ToVector(tp.Bytes()), c.expected);
}

// NoSelection shows that index -1 encodes like index 0: every code is 1, and with equal spacing
// the distance 0 replaces both 999s. UnequalZeroAndMax puts 999 in bytes 7–8 as 03 E7.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeTest,
    ::testing::Values(
        // 接地阻抗, 3A, 双频, 45/55Hz, 等距 20 m: the start-up defaults.
        EncodeCase{"Defaults",
                   {0, 2, 1, 0, 0},
                   20,
                   7,
                   9,
                   {0x01, 0x05, 0x02, 0x01, 0x01, 0x00, 0x14, 0x00, 0x14}},
        // Equal spacing sends the single distance as a and b, whatever a and b hold.
        EncodeCase{"EqualSpacing200",
                   {4, 0, 0, 6, 0},
                   200,
                   300,
                   600,
                   {0x05, 0x01, 0x01, 0x07, 0x01, 0x00, 0xC8, 0x00, 0xC8}},
        EncodeCase{"UnequalSpacing300And600",
                   {4, 4, 1, 3, 1},
                   200,
                   300,
                   600,
                   {0x05, 0x09, 0x02, 0x04, 0x02, 0x01, 0x2C, 0x02, 0x58}},
        // Currents 1A..5A are the odd codes 1..9.
        EncodeCase{"Current4A",
                   {2, 3, 0, 7, 0},
                   255,
                   0,
                   0,
                   {0x03, 0x07, 0x01, 0x08, 0x01, 0x00, 0xFF, 0x00, 0xFF}},
        // No selection anywhere counts as the first entry of every combo.
        EncodeCase{"NoSelection",
                   {-1, -1, -1, -1, -1},
                   0,
                   999,
                   999,
                   {0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}},
        EncodeCase{"UnequalZeroAndMax",
                   {3, 1, 0, 4, 1},
                   20,
                   0,
                   999,
                   {0x04, 0x03, 0x01, 0x05, 0x02, 0x00, 0x00, 0x03, 0xE7}}),
    [](const auto& info) { return std::string(info.param.name); });

// Beyond the byte image, the returned fields also hold the copied distance, and spacing index 0
// becomes spacing code 1.
TEST(EncodeTest, EqualSpacingCopiesTheDistanceIntoAAndB) {
    const TestParameters tp = EncodeTestParameters({0, 0, 0, 0, 0}, 44, 300, 600);
    EXPECT_EQ(tp.a, 44);
    EXPECT_EQ(tp.b, 44);
    EXPECT_EQ(tp.spacing, 1);
}

struct DecodeCase {
    const char* name;
    std::array<uint8_t, 9> p;
    ParameterIndices sel;
    bool bEqual;
    uint8_t nDistance;
    int16_t nDistA;
    int16_t nDistB;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Only the distance fields that match the decoded spacing are compared, because the others are not
// meaningful.
TEST_P(DecodeTest, Selections) {
    const DecodeCase& c = GetParam();
    const ParameterReadBack rb = DecodeTestParameters(c.p);
    EXPECT_EQ(rb.sel.item, c.sel.item);
    EXPECT_EQ(rb.sel.current, c.sel.current);
    EXPECT_EQ(rb.sel.mode, c.sel.mode);
    EXPECT_EQ(rb.sel.frequency, c.sel.frequency);
    EXPECT_EQ(rb.sel.spacing, c.sel.spacing);
    EXPECT_EQ(rb.bEqualSpacing, c.bEqual);
    if (c.bEqual) {
        EXPECT_EQ(rb.nDistance, c.nDistance);
    } else {
        EXPECT_EQ(rb.nDistA, c.nDistA);
        EXPECT_EQ(rb.nDistB, c.nDistB);
    }
}

// The cases fit index = code − 1 for item, mode, frequency and spacing, and (code − 1) / 2
// truncated toward zero for current: code 5 gives 2, code 4 gives 1, code 0 gives 0. Spacing code
// 1 means equal spacing. Code 0 elsewhere gives -1 and unequal spacing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    ::testing::Values(
        // Current 5 is 3A; distance bytes 01 2C give the low byte 44 for the single distance.
        DecodeCase{"EqualTakesLowByte",
                   {0x05, 0x05, 0x01, 0x07, 0x01, 0x01, 0x2C, 0x00, 0x00},
                   {4, 2, 0, 6, 0},
                   true,
                   44,
                   0,
                   0},
        DecodeCase{"Unequal",
                   {0x05, 0x09, 0x02, 0x04, 0x02, 0x01, 0x2C, 0x02, 0x58},
                   {4, 4, 1, 3, 1},
                   false,
                   0,
                   300,
                   600},
        // A current code of 0 rounds toward zero: the first entry, 1A.
        DecodeCase{"ZeroCodes",
                   {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                   {-1, 0, -1, -1, -1},
                   false,
                   0,
                   0,
                   0},
        DecodeCase{"EvenCurrentRoundsDown",
                   {0x02, 0x04, 0x01, 0x01, 0x01, 0, 9, 0, 0},
                   {1, 1, 0, 0, 0},
                   true,
                   9,
                   0,
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a whole decimal number within 0..nMax is accepted, and spaces around it are allowed (" 42 "
// gives 42). Empty or blank text, a minus sign, trailing letters and values too large for any
// integer all give nullopt.
TEST(ParseDistanceTest, AcceptsTheRangeAndRefusesTheRest) {
    struct Case {
        const char* text;
        int nMax;
        std::optional<int> expected;
    } cases[] = {
        {"0", 255, 0},
        {"255", 255, 255},
        {"256", 255, std::nullopt},
        {"300", 255, std::nullopt},
        {"999", 999, 999},
        {"1000", 999, std::nullopt},
        {"", 999, std::nullopt},
        {"  ", 255, std::nullopt},
        {" 42 ", 255, 42},
        {"-1", 999, std::nullopt},
        {"12a", 999, std::nullopt},
        {"99999999999", 999, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDistance(c.text, c.nMax), c.expected)
            << '"' << c.text << "\" max " << c.nMax;
    }
}

// The message carries nMax as the upper bound, so each field's range text follows its own limit.
TEST(ParseDistanceTest, MessageNamesTheRange) {
    EXPECT_EQ(DistanceRangeMessage(255), "请输入一个介于 0 和 255 之间的整数。");
    EXPECT_EQ(DistanceRangeMessage(999), "请输入一个介于 0 和 999 之间的整数。");
}

}  // namespace

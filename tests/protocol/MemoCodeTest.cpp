/*
 * Checks the mapping between characters and one-byte memo codes in both directions. Digits, upper
 * case, lower case and blank take codes 0 to 62. A character outside that set encodes as 0, and a
 * code above 62 decodes to '?'. Text becomes a block of eight codes padded with 62, and the shown
 * text drops that padding so that saving it again rebuilds the codes received.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/MemoCode.h"

namespace {

// The cases are the ends of each run: '0'..'9' give 0..9, 'A'..'Z' give 10..35, 'a'..'z' give
// 36..61 and blank gives 62. Each pair is checked both ways, so the two functions stay inverse on
// the table.
TEST(MemoCodeTest, CharactersAndTheirCodes) {
    const struct {
        char ch;
        uint8_t code;
    } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'Z', 35}, {'a', 36}, {'z', 61}, {' ', 62}};
    for (const auto& c : cases) {
        EXPECT_EQ(CharToMemoCode(c.ch), c.code) << c.ch;
        EXPECT_EQ(MemoCodeToChar(c.code), c.ch) << int(c.code);
    }
}

// '-' encodes as 0, which decodes as '0', so such characters do not survive a round trip. 0xE9
// checks a byte with the high bit set passed through a plain char.
TEST(MemoCodeTest, CharacterOutsideTheTableIsCodeZero) {
    for (char ch : {'-', '_', '.', '\0', '\x7f', static_cast<char>(0xE9)}) {
        EXPECT_EQ(CharToMemoCode(ch), 0) << int(static_cast<unsigned char>(ch));
    }
}

// 63 is the first code past the table, and the second check makes sure the mark can never be read
// as a table character.
TEST(MemoCodeTest, CodeAboveTheTableShowsAMark) {
    for (int code : {63, 64, 128, 255}) {
        const char ch = MemoCodeToChar(static_cast<uint8_t>(code));
        EXPECT_EQ(ch, '?') << code;
        EXPECT_EQ(MemoCharset.find(ch), std::string_view::npos);
    }
}

TEST(MemoCodeTest, TextToCodes) {
    const struct {
        std::string text;
        std::vector<uint8_t> codes;
    } cases[] = {
        {"AB12    ", {10, 11, 1, 2, 62, 62, 62, 62}},
        {"a b     ", {36, 62, 37, 62, 62, 62, 62, 62}},
        {"Zz09-._x", {35, 61, 0, 9, 0, 0, 0, 59}},
        {"ab", {36, 37, 62, 62, 62, 62, 62, 62}},
    };
    // In the third case '-', '.' and '_' all become 0, and "ab" is padded with six 62s up to eight
    // codes.
    for (const auto& c : cases) {
        const MemoCodeBlock codes = MemoTextToCodes(c.text);
        EXPECT_EQ(std::vector<uint8_t>(codes.begin(), codes.end()), c.codes) << c.text;
    }
}

TEST(MemoCodeTest, CodesToText) {
    const uint8_t codes[] = {0, 10, 36, 62, 61, 63, 200, 9};
    // Both 63 and 200 show as '?', so distinct codes above the table become indistinguishable in
    // text.
    EXPECT_EQ(MemoCodesToText(codes, 8), "0Aa z??9");
}

// Only trailing 62s are trimmed: blanks before the last other character stay, and a final 63 shows
// as '?' and keeps the blanks in front of it.
TEST(MemoCodeTest, ShownTextLeavesOutThePaddingBlanks) {
    const struct {
        std::vector<uint8_t> codes;
        std::string shown;
    } cases[] = {
        {{13, 14, 31, 0, 1, 62, 62, 62}, "DEV01"},
        {{13, 40, 57, 1, 2, 3, 4, 5}, "Dev12345"},
        {{62, 62, 62, 62, 62, 62, 62, 62}, ""},
        {{62, 10, 62, 11, 62, 62, 62, 62}, " A B"},  // blanks before the last character stay
        {{10, 62, 62, 62, 62, 62, 62, 63}, "A      ?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemoDisplayText(c.codes.data()), c.shown) << c.shown;
        // Saving pads the shown text back to the codes received.
        const MemoCodeBlock saved = MemoTextToCodes(c.shown);
        // The round trip is skipped for a final 63 because '?' lies outside the table and saves as
        // 0, not 63.
        if (c.codes.back() != 63) {
            EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()), c.codes) << c.shown;
        }
    }
}

}  // namespace

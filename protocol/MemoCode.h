#pragma once
// The character code of the instrument's memo texts: a memo character travels as its index
// in MemoCharset. A memo text on the wire is always eight codes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// 0-9, A-Z, a-z, then the blank: 63 characters, codes 0 to 62.
inline constexpr std::string_view MemoCharset =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ";

inline constexpr size_t kMemoLength = 8;
using MemoCodeBlock = std::array<uint8_t, kMemoLength>;

// Index of ch in MemoCharset; a character outside the table gives 0.
uint8_t CharToMemoCode(char ch);

// The character of code; codes above 62 have no character in the table and show as '?',
// which no memo text can contain, so a damaged code is visible rather than passed off as a
// valid character.
char MemoCodeToChar(uint8_t code);

// The eight codes of a memo text that has already been padded or cut to eight characters.
MemoCodeBlock MemoTextToCodes(std::string_view text);

// The text of n codes.
std::string MemoCodesToText(const uint8_t* codes, size_t n);

// The text of a memo's eight codes as the console shows it: without the trailing blanks that
// pad a shorter text to eight places, which saving adds back.
std::string MemoDisplayText(const uint8_t* codes);

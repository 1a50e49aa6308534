/*
 * Converts memo characters to and from their codes, each code being the character's position in
 * MemoCharset. A text becomes a fixed eight-code block, padded with the blank's code, and codes
 * become text again, with trailing blanks trimmed for display.
 */
#include "protocol/MemoCode.h"

uint8_t CharToMemoCode(char ch) {
    const size_t pos = MemoCharset.find(ch);
    return pos == std::string_view::npos ? 0 : static_cast<uint8_t>(pos);
}

char MemoCodeToChar(uint8_t code) {
    return code < MemoCharset.size() ? MemoCharset[code] : '?';
}

MemoCodeBlock MemoTextToCodes(std::string_view text) {
    MemoCodeBlock codes{};
    for (size_t i = 0; i < codes.size(); ++i) {
        codes[i] = i < text.size() ? CharToMemoCode(text[i]) : CharToMemoCode(' ');
    }
    return codes;
}

std::string MemoCodesToText(const uint8_t* codes, size_t n) {
    std::string text;
    text.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        text += MemoCodeToChar(codes[i]);
    }
    return text;
}

std::string MemoDisplayText(const uint8_t* codes) {
    std::string text = MemoCodesToText(codes, kMemoLength);
    // An all-blank memo makes find_last_not_of return npos, and npos + 1 wraps to 0, so erase(0)
    // leaves an empty string.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

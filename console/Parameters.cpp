/*
 * Converts between the console's list indices and the instrument's nine parameter bytes. Codes are
 * 1-based indices, the current code is odd, and distances a and b are big-endian 16-bit values.
 * ParseDistance checks typed distance text.
 */
#include "console/Parameters.h"

#include <charconv>

namespace {
// A negative index (no selection) maps like index 0: -1 gives 1, 2 gives 3.
uint8_t Code(int index) {
    return static_cast<uint8_t>((index < 0 ? 0 : index) + 1);
}

// Code 0 gives -1.
int Index(uint8_t code) {
    return static_cast<int>(code) - 1;
}
}  // namespace

// Example: a = 300 gives bytes 0x01, 0x2C.
std::array<uint8_t, 9> TestParameters::Bytes() const {
    const auto ua = static_cast<uint16_t>(a);
    const auto ub = static_cast<uint16_t>(b);
    return {item,
            current,
            mode,
            frequency,
            spacing,
            static_cast<uint8_t>(ua >> 8),
            static_cast<uint8_t>(ua & 0xff),
            static_cast<uint8_t>(ub >> 8),
            static_cast<uint8_t>(ub & 0xff)};
}

TestParameters EncodeTestParameters(const ParameterIndices& sel, uint8_t nDistance, int16_t nDistA,
                                    int16_t nDistB) {
    TestParameters tp;
    tp.item = Code(sel.item);
    // Index 0 gives 1, 2 gives 5; a negative index gives 1.
    tp.current = static_cast<uint8_t>((sel.current < 0 ? 0 : sel.current) * 2 + 1);
    tp.mode = Code(sel.mode);
    tp.frequency = Code(sel.frequency);
    tp.spacing = Code(sel.spacing);
    // Equal spacing (index 0) uses nDistance for both a and b and ignores the values passed.
    if (tp.spacing == 1) {
        nDistB = nDistance;
        nDistA = nDistance;
    }
    tp.a = nDistA;
    tp.b = nDistB;
    return tp;
}

ParameterReadBack DecodeTestParameters(const std::array<uint8_t, 9>& p) {
    ParameterReadBack rb;
    rb.sel.item = Index(p[0]);
    rb.sel.mode = Index(p[2]);
    // Integer division toward zero: a current code of 0 selects the first entry.
    rb.sel.current = (static_cast<int>(p[1]) - 1) / 2;
    rb.sel.spacing = Index(p[4]);
    rb.sel.frequency = Index(p[3]);
    rb.bEqualSpacing = p[4] == 1;
    // Only the low byte of a, which holds an equal distance of 0 to 255 whole.
    rb.nDistance = p[6];
    // Example: 0x01, 0x2C gives 300.
    rb.nDistA = static_cast<int16_t>(static_cast<uint16_t>(p[5] << 8 | p[6]));
    rb.nDistB = static_cast<int16_t>(static_cast<uint16_t>(p[7] << 8 | p[8]));
    return rb;
}

// Trims blanks only. from_chars refuses a sign '+', trailing text and overflow: " 20 " gives 20,
// "2x" and "-1" give nullopt.
std::optional<int> ParseDistance(std::string_view text, int nMax) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0 || value > nMax) {
        return std::nullopt;
    }
    return value;
}

// The error text, with nMax written into it.
std::string DistanceRangeMessage(int nMax) {
    return "请输入一个介于 0 和 " + std::to_string(nMax) + " 之间的整数。";
}

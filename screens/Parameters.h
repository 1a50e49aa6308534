#pragma once
// The test parameter block carried by the start-test command and its read-back reply, and
// the checks on the distance edits. Plain functions, no widgets.
//
// Every code is a combo-box list index plus one, except the current (index * 2 + 1); a combo
// without a selection (index -1) counts as its first entry. Distances travel as 16-bit
// numbers, most significant byte first.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ParameterBlock;

// Selected list indices of the five parameter combos; -1 means no selection.
struct ParameterIndices {
    int item = -1;
    int current = -1;
    int mode = -1;
    int frequency = -1;
    int spacing = -1;
};

struct TestParameters {
    uint8_t item = 1;
    uint8_t current = 1;
    uint8_t mode = 1;
    uint8_t frequency = 1;
    uint8_t spacing = 1;
    int16_t a = 0;
    int16_t b = 0;

    // The same codes as protocol's parameter block, which owns the wire layout.
    ParameterBlock Block() const;
    // The nine bytes on the wire.
    std::array<uint8_t, 9> Bytes() const;
};

// Encodes the selections and distances. With equal spacing (spacing code 1) a and b both
// carry the single distance.
TestParameters EncodeTestParameters(const ParameterIndices& sel, uint8_t nDistance, int16_t nDistA,
                                    int16_t nDistB);

// What a read-back block selects: list indices (possibly out of range, meaning no selection)
// and the distances of the layout its spacing code names.
struct ParameterReadBack {
    ParameterIndices sel;
    bool bEqualSpacing = true;
    uint8_t nDistance = 0;  // equal spacing: the low byte of distance a
    int16_t nDistA = 0;     // unequal spacing
    int16_t nDistB = 0;
};

ParameterReadBack DecodeTestParameters(const std::array<uint8_t, 9>& p);

// Largest value each distance edit accepts (the smallest is 0).
constexpr int kMaxSingleDistance = 255;
constexpr int kMaxDistanceAB = 999;

// Reads a distance edit's text: a decimal integer from 0 to nMax, blanks around it allowed.
// Empty text, anything else than digits and numbers out of range give no value.
std::optional<int> ParseDistance(std::string_view text, int nMax);

// The message shown for a distance edit whose text ParseDistance refuses (UTF-8).
std::string DistanceRangeMessage(int nMax);

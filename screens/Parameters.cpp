/*
 * Converts between the five parameter combo selections plus the distance edits and the codes of
 * the start-test parameter block, and checks distance edit text. EncodeTestParameters turns
 * indices into codes. TestParameters::Block and Bytes hand those codes to the protocol's block for
 * the nine wire bytes, and DecodeTestParameters maps a read-back block back to indices and
 * distances.
 */
#include "screens/Parameters.h"

#include <charconv>

#include "protocol/Measurement.h"
#include "screens/Translate.h"

namespace {
// A negative index (no selection) is treated as 0, so -1 and 0 both give code 1, and index 2 gives
// 3.
uint8_t CodeOfIndex(int index) {
    return static_cast<uint8_t>((index < 0 ? 0 : index) + 1);
}

// Inverse of CodeOfIndex without clamping: code 0 gives -1, an index outside every list.
int Index(uint8_t code) {
    return static_cast<int>(code) - 1;
}
}  // namespace

ParameterBlock TestParameters::Block() const {
    ParameterBlock block;
    block.item = static_cast<TestItem>(item);
    block.current = static_cast<TestCurrent>(current);
    block.mode = static_cast<FrequencyMode>(mode);
    block.frequency = frequency;
    block.spacing = static_cast<Spacing>(spacing);
    block.distanceA = static_cast<uint16_t>(a);
    block.distanceB = static_cast<uint16_t>(b);
    return block;
}

std::array<uint8_t, 9> TestParameters::Bytes() const {
    return Block().Encode();
}

TestParameters EncodeTestParameters(const ParameterIndices& sel, uint8_t nDistance, int16_t nDistA,
                                    int16_t nDistB) {
    TestParameters tp;
    tp.item = CodeOfIndex(sel.item);
    // Current index 2 gives code 5, and no selection gives code 1.
    tp.current = static_cast<uint8_t>((sel.current < 0 ? 0 : sel.current) * 2 + 1);
    tp.mode = CodeOfIndex(sel.mode);
    tp.frequency = CodeOfIndex(sel.frequency);
    tp.spacing = CodeOfIndex(sel.spacing);
    // Equal spacing overrides both passed distances with the single one, so nDistance 30 makes a
    // and b both 30.
    if (tp.spacing == 1) {
        nDistB = nDistance;
        nDistA = nDistance;
    }
    tp.a = nDistA;
    tp.b = nDistB;
    return tp;
}

ParameterReadBack DecodeTestParameters(const std::array<uint8_t, 9>& p) {
    const ParameterBlock block = DecodeParameters(p).value();
    ParameterReadBack rb;
    rb.sel.item = Index(Code(block.item));
    rb.sel.mode = Index(Code(block.mode));
    // Integer division toward zero: a current code of 0 selects the first entry.
    rb.sel.current = (static_cast<int>(Code(block.current)) - 1) / 2;
    rb.sel.spacing = Index(Code(block.spacing));
    rb.sel.frequency = Index(block.frequency);
    rb.bEqualSpacing = block.spacing == Spacing::Equal;
    // Only the low byte is kept, which matches the 0 to 255 range of the single distance edit.
    rb.nDistance = static_cast<uint8_t>(block.distanceA & 0xff);
    rb.nDistA = static_cast<int16_t>(block.distanceA);
    rb.nDistB = static_cast<int16_t>(block.distanceB);
    return rb;
}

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
    // from_chars rejects a leading '+' and overflow. A '-' parses but then fails the range check,
    // and trailing text fails the end check because "12a" stops before 'a'.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0 || value > nMax) {
        return std::nullopt;
    }
    return value;
}

std::string DistanceRangeMessage(int nMax) {
    return ScreenArg(ScreenTr("Parameters", "请输入一个介于 0 和 %1 之间的整数。"),
                     std::to_string(nMax));
}

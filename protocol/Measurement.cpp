/*
 * Turns response payloads into typed values, and turns the parameter block into its nine-byte
 * command payload. Each decoder first checks that the payload is at least its layout's size. It
 * returns nothing when the payload is shorter and ignores any bytes past that size. It then reads
 * fields at fixed offsets: measurements as four-byte little-endian floats, distances as big-endian
 * 16-bit values and dates as six raw bytes. Code bytes are cast into their enums as they are; the
 * lookup functions give an empty name, no frequency or Unknown advice for codes outside their
 * tables.
 */
#include "protocol/Measurement.h"

#include <cmath>
#include <cstring>

namespace {

// The instrument's names of the items; the screens show them translated (context "TestItem").
#define QUORIX_TRANSLATE_NOOP(context, text) text
// Indexed by item code minus one, so only codes 1 to 5 have a name.
constexpr const char* kTestItems[] = {
    QUORIX_TRANSLATE_NOOP("TestItem", "接地阻抗"), QUORIX_TRANSLATE_NOOP("TestItem", "电源模式"),
    QUORIX_TRANSLATE_NOOP("TestItem", "电压桩"), QUORIX_TRANSLATE_NOOP("TestItem", "电流桩"),
    QUORIX_TRANSLATE_NOOP("TestItem", "电阻率")};
#undef QUORIX_TRANSLATE_NOOP

// Single-mode frequency codes 1 to 8, in Hz. The order is the instrument's, so code 6 is 47.5 Hz,
// not the sixth value in size.
constexpr std::array<double, 8> kSingleFrequencies = {45, 50, 55, 60, 65, 47.5, 52.5, 40};
// Dual-mode codes 1 to 4, each a pair of frequencies in Hz.
constexpr std::array<FrequencyPair, 4> kDualFrequencies = {
    {{45, 55}, {55, 65}, {47.5, 52.5}, {40, 60}}};

// Offsets of the layouts.
namespace progress {
constexpr std::size_t kCurrent = 0, kFrequency = 4, kImpedance = 8;
}
namespace result {
constexpr std::size_t kZx = 0, kSecond = 4, kIx = 8, kPhi = 12, kDate = 16;
}
namespace record {
// Three code bytes, then seven four-byte floats at offsets 3 through 27, then memo codes from 31
// and the date at 55.
constexpr std::size_t kItem = 0, kCurrent = 1, kMode = 2, kRx = 3, kZx = 7, kSecond = 11, kIx = 15,
                      kPhi = 19, kF1 = 23, kF2 = 27, kMemo = 31, kDate = 55;
}
namespace parameters {
// Five one-byte codes, then the two distances of two bytes each: nine bytes in all, the size of a
// command payload.
constexpr std::size_t kItem = 0, kCurrent = 1, kMode = 2, kFrequency = 3, kSpacing = 4, kA = 5,
                      kB = 7;
}
namespace index {
constexpr std::size_t kStored = 0, kNumber = 1, kDate = 2;
}
constexpr std::size_t kDateSize = 6;

uint16_t ReadBigEndian16(const uint8_t* p) {
    // High byte first: 0x01 0x2C gives 300.
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

InstrumentDate DateAt(const uint8_t* p) {
    return {p[0], p[1], p[2], p[3], p[4], p[5]};
}

MemoTexts MemosAt(const uint8_t* p) {
    MemoTexts memo;
    for (std::size_t field = 0; field < memo.codes.size(); ++field) {
        std::memcpy(memo.codes[field].data(), p + field * kMemoLength, kMemoLength);
    }
    return memo;
}

}  // namespace

std::string TestItemName(TestItem item) {
    const uint8_t code = Code(item);
    if (code < 1 || code > 5) {
        return {};
    }
    return kTestItems[code - 1];
}

int CurrentAmperes(TestCurrent current) {
    // Rounds half the code up: codes 1 and 2 give 1 A, and codes 3 and 4 give 2 A.
    return (static_cast<int>(Code(current)) + 1) / 2;
}

std::optional<FrequencyPair> NominalFrequencies(FrequencyMode mode, uint8_t frequencyCode) {
    // Codes are one-based, so code 0 has no entry in either table.
    if (frequencyCode < 1) {
        return std::nullopt;
    }
    const std::size_t index = frequencyCode - 1u;
    if (mode == FrequencyMode::Single) {
        if (index >= kSingleFrequencies.size()) {
            return std::nullopt;
        }
        return FrequencyPair{kSingleFrequencies[index], kSingleFrequencies[index]};
    }
    // Any mode other than Single and Dual yields nothing.
    if (mode == FrequencyMode::Dual && index < kDualFrequencies.size()) {
        return kDualFrequencies[index];
    }
    return std::nullopt;
}

float ReadPayloadFloat(const uint8_t* p) {
    // Byte 0 is the lowest: 00 00 80 3F assemble to 0x3F800000, which as a float is 1.0.
    const uint32_t bits = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                          (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float value = 0.0f;
    static_assert(sizeof(value) == sizeof(bits));
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

float ResistanceFromImpedance(float zxOhms, float phiDegrees) {
    const double radians = static_cast<double>(phiDegrees) * 3.1415926 / 180.0;
    // The resistive part of the impedance, Zx times cos φ: 10 at 60 degrees gives about 5, in Zx's
    // unit.
    return static_cast<float>(static_cast<double>(zxOhms) * std::cos(radians));
}

std::string MemoTexts::Text(std::size_t field) const {
    // An index past the memo fields yields an empty string.
    if (field >= codes.size()) {
        return {};
    }
    return MemoCodesToText(codes[field].data(), kMemoLength);
}

std::array<uint8_t, kParameterPayloadSize> ParameterBlock::Encode() const {
    // Distances are written high byte first, the inverse of DecodeParameters, so decoding an
    // encoded block gives back the same fields.
    return {Code(item),
            Code(current),
            Code(mode),
            frequency,
            Code(spacing),
            static_cast<uint8_t>(distanceA >> 8),
            static_cast<uint8_t>(distanceA & 0xff),
            static_cast<uint8_t>(distanceB >> 8),
            static_cast<uint8_t>(distanceB & 0xff)};
}

std::optional<InstrumentDate> DecodeDate(std::span<const uint8_t> bytes) {
    if (bytes.size() < kDateSize) {
        return std::nullopt;
    }
    return DateAt(bytes.data());
}

std::optional<ProgressSample> DecodeProgress(std::span<const uint8_t> payload) {
    if (payload.size() < kProgressPayloadSize) {
        return std::nullopt;
    }
    const uint8_t* p = payload.data();
    return ProgressSample{ReadPayloadFloat(p + progress::kCurrent),
                          ReadPayloadFloat(p + progress::kFrequency),
                          ReadPayloadFloat(p + progress::kImpedance)};
}

std::optional<MeasurementResult> DecodeResult(std::span<const uint8_t> payload) {
    if (payload.size() < kResultPayloadSize) {
        return std::nullopt;
    }
    const uint8_t* p = payload.data();
    MeasurementResult r;
    r.zxKiloOhms = ReadPayloadFloat(p + result::kZx);
    r.voltageOrResistivity = ReadPayloadFloat(p + result::kSecond);
    r.ixAmperes = ReadPayloadFloat(p + result::kIx);
    r.phiDegrees = ReadPayloadFloat(p + result::kPhi);
    r.date = DateAt(p + result::kDate);
    return r;
}

std::optional<StoredRecord> DecodeRecord(std::span<const uint8_t> payload) {
    if (payload.size() < kRecordPayloadSize) {
        return std::nullopt;
    }
    const uint8_t* p = payload.data();
    StoredRecord r;
    // Enum fields take the raw byte even when it names no known value.
    r.item = static_cast<TestItem>(p[record::kItem]);
    r.current = static_cast<TestCurrent>(p[record::kCurrent]);
    r.mode = static_cast<FrequencyMode>(p[record::kMode]);
    r.rxKiloOhms = ReadPayloadFloat(p + record::kRx);
    r.zxKiloOhms = ReadPayloadFloat(p + record::kZx);
    r.voltageOrResistivity = ReadPayloadFloat(p + record::kSecond);
    r.ixAmperes = ReadPayloadFloat(p + record::kIx);
    r.phiDegrees = ReadPayloadFloat(p + record::kPhi);
    r.f1DeciHertz = ReadPayloadFloat(p + record::kF1);
    r.f2DeciHertz = ReadPayloadFloat(p + record::kF2);
    r.memo = MemosAt(p + record::kMemo);
    r.date = DateAt(p + record::kDate);
    return r;
}

std::optional<ParameterBlock> DecodeParameters(std::span<const uint8_t> payload) {
    if (payload.size() < kParameterPayloadSize) {
        return std::nullopt;
    }
    const uint8_t* p = payload.data();
    ParameterBlock b;
    b.item = static_cast<TestItem>(p[parameters::kItem]);
    b.current = static_cast<TestCurrent>(p[parameters::kCurrent]);
    b.mode = static_cast<FrequencyMode>(p[parameters::kMode]);
    b.frequency = p[parameters::kFrequency];
    b.spacing = static_cast<Spacing>(p[parameters::kSpacing]);
    // Distances are big-endian, unlike the little-endian floats.
    b.distanceA = ReadBigEndian16(p + parameters::kA);
    b.distanceB = ReadBigEndian16(p + parameters::kB);
    return b;
}

std::optional<HistoryIndexEntry> DecodeIndexEntry(std::span<const uint8_t> payload) {
    if (payload.size() < kIndexEntryPayloadSize) {
        return std::nullopt;
    }
    const uint8_t* p = payload.data();
    // Byte 0 and the record number are copied as they are, with the date read from offset 2.
    return HistoryIndexEntry{p[index::kStored], p[index::kNumber], DateAt(p + index::kDate)};
}

std::optional<MemoTexts> DecodeConnectMemos(std::span<const uint8_t> payload) {
    if (payload.size() < kConnectAckPayloadSize) {
        return std::nullopt;
    }
    // The connect acknowledgement's payload begins directly with the memo codes.
    return MemosAt(payload.data());
}

PowerErrorAdvice AdviceForPowerError(uint8_t code) {
    // Codes 0xb5 and 0xba ask for a restart, and any other code from 0xb0 to 0xbc, such as 0xb7,
    // asks for a new test. Anything else, such as 0xc0, is Unknown.
    if (code == 0xb5 || code == 0xba) {
        return PowerErrorAdvice::Restart;
    }
    return code >= 0xb0 && code <= 0xbc ? PowerErrorAdvice::TestAgain : PowerErrorAdvice::Unknown;
}

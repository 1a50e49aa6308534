#pragma once
// Typed measurements: the payloads of the instrument's measurement responses decoded once
// into values with their units. The progress sample, the final result, a stored record, the
// parameter block (of the start-test command and its read-back), a history index entry and
// the memo texts of the connect acknowledgement (protocol/Codes.h). Nothing else in the
// program reads payload offsets. Plain C++, no Qt.
//
// Codes keep the value the instrument sent, also when it is outside the known list (the
// enums have a fixed underlying type, so every byte is a valid value): the screens show
// what an unknown code gives, the archive keeps it as it came.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/MemoCode.h"

// Payload lengths of the decoded responses.
inline constexpr std::size_t kConnectAckPayloadSize = 24;  // ConnectAck
inline constexpr std::size_t kParameterPayloadSize = 9;    // ParametersRead (and StartTest)
inline constexpr std::size_t kIndexEntryPayloadSize = 8;   // HistoryIndexEntry
inline constexpr std::size_t kRecordPayloadSize = 61;      // HistoryRecord
inline constexpr std::size_t kProgressPayloadSize = 12;    // TestProgress
inline constexpr std::size_t kResultPayloadSize = 22;      // TestResult

// Test item code: list index of the test item combo plus one.
enum class TestItem : uint8_t {
    GroundImpedance = 1,  // 接地阻抗
    PowerMode = 2,        // 电源模式
    VoltagePile = 3,      // 电压桩
    CurrentPile = 4,      // 电流桩
    Resistivity = 5,      // 电阻率
};

// Test current code: list index times two plus one (1 A to 5 A).
enum class TestCurrent : uint8_t { A1 = 1, A2 = 3, A3 = 5, A4 = 7, A5 = 9 };

// Frequency mode code. In a stored record every code but 1 means dual.
enum class FrequencyMode : uint8_t { Single = 1, Dual = 2 };

// Electrode spacing code.
enum class Spacing : uint8_t { Equal = 1, Unequal = 2 };

inline constexpr uint8_t Code(TestItem v) {
    return static_cast<uint8_t>(v);
}
inline constexpr uint8_t Code(TestCurrent v) {
    return static_cast<uint8_t>(v);
}
inline constexpr uint8_t Code(FrequencyMode v) {
    return static_cast<uint8_t>(v);
}
inline constexpr uint8_t Code(Spacing v) {
    return static_cast<uint8_t>(v);
}

// Name of a test item ("接地阻抗" ... "电阻率", UTF-8); an unknown code gives an empty text.
std::string TestItemName(TestItem item);
// Whole amperes of a current code, (code + 1) / 2 in integer arithmetic (code 5 is 3 A).
int CurrentAmperes(TestCurrent current);

// The two nominal test frequencies of a frequency code in a mode, in hertz (both the same
// for a single frequency). The codes follow the order of the instrument's lists, which is
// not ascending: single 45, 50, 55, 60, 65, 47.5, 52.5, 40; dual 45/55, 55/65, 47.5/52.5,
// 40/60. An unknown code gives no value.
struct FrequencyPair {
    double f1Hz = 0;
    double f2Hz = 0;
};
std::optional<FrequencyPair> NominalFrequencies(FrequencyMode mode, uint8_t frequencyCode);

// The instrument's date: six plain bytes, the year counted from 2000.
struct InstrumentDate {
    uint8_t yearSince2000 = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;

    int Year() const { return 2000 + yearSince2000; }
    bool operator==(const InstrumentDate&) const = default;
};

// The four bytes at p as an IEEE-754 single-precision float, least significant byte first,
// whatever the byte order of the host.
float ReadPayloadFloat(const uint8_t* p);

// Rx in ohms from Zx in ohms and φ in degrees (Zx cos φ, with the instrument's constant
// 3.1415926 for π), rounded to single precision.
float ResistanceFromImpedance(float zxOhms, float phiDegrees);

// TestProgress: a progress sample while a measurement runs.
struct ProgressSample {
    float currentAmperes = 0;
    float frequencyHz = 0;
    float impedanceKiloOhms = 0;

    float ImpedanceOhms() const { return impedanceKiloOhms * 1000.0f; }
};

// TestResult: the final result of a measurement. The second value is the soil resistivity
// in Ωm when the run's test item is 电阻率, otherwise the voltage in V: the payload does not
// say which, the run's parameters do.
struct MeasurementResult {
    float zxKiloOhms = 0;
    float voltageOrResistivity = 0;
    float ixAmperes = 0;
    float phiDegrees = 0;
    InstrumentDate date;

    float ZxOhms() const { return zxKiloOhms * 1000.0f; }
    float RxOhms() const { return ResistanceFromImpedance(ZxOhms(), phiDegrees); }
};

// The three memo texts the instrument keeps: device number, tester, location.
struct MemoTexts {
    std::array<MemoCodeBlock, 3> codes{};

    // The eight characters of field 0, 1 or 2; a code without a character shows as '?'.
    std::string Text(std::size_t field) const;
    std::string DeviceNumber() const { return Text(0); }
    std::string Tester() const { return Text(1); }
    std::string Location() const { return Text(2); }
};

// HistoryRecord: a record stored in the instrument. The second value is ρ in Ωm for item
// code 5, otherwise Vx in V. The frequencies travel in tenths of a hertz.
struct StoredRecord {
    TestItem item = TestItem::GroundImpedance;
    TestCurrent current = TestCurrent::A1;
    FrequencyMode mode = FrequencyMode::Single;
    float rxKiloOhms = 0;
    float zxKiloOhms = 0;
    float voltageOrResistivity = 0;
    float ixAmperes = 0;
    float phiDegrees = 0;
    float f1DeciHertz = 0;
    float f2DeciHertz = 0;
    MemoTexts memo;
    InstrumentDate date;

    bool IsResistivity() const { return item == TestItem::Resistivity; }
    bool IsSingleFrequency() const { return mode == FrequencyMode::Single; }
    float RxOhms() const { return rxKiloOhms * 1000.0f; }
    float ZxOhms() const { return zxKiloOhms * 1000.0f; }
    double F1Hz() const { return static_cast<double>(f1DeciHertz) / 10.0; }
    double F2Hz() const { return static_cast<double>(f2DeciHertz) / 10.0; }
};

// The nine-byte parameter block: payload of the start-test command and of its read-back.
// Distances in metres, 16-bit, most significant byte first on the wire; with equal spacing
// both carry the single distance.
struct ParameterBlock {
    TestItem item = TestItem::GroundImpedance;
    TestCurrent current = TestCurrent::A1;
    FrequencyMode mode = FrequencyMode::Single;
    uint8_t frequency = 1;  // code in the list of the mode
    Spacing spacing = Spacing::Equal;
    uint16_t distanceA = 0;
    uint16_t distanceB = 0;

    std::array<uint8_t, kParameterPayloadSize> Encode() const;
    bool operator==(const ParameterBlock&) const = default;
};

// HistoryIndexEntry: one entry of the instrument's record index.
struct HistoryIndexEntry {
    uint8_t stored = 0;  // number of records the instrument holds
    uint8_t number = 0;  // this record's number, for reading and deleting it
    InstrumentDate date;
};

// What the operator should do about the code of a power source error (PowerError). The
// instrument's codes run from 0xb0 to 0xbc; two of them need it switched off and on again.
enum class PowerErrorAdvice { Unknown, TestAgain, Restart };
PowerErrorAdvice AdviceForPowerError(uint8_t code);

// Decoders: no value when the payload is shorter than its layout; bytes beyond it are
// ignored.
std::optional<InstrumentDate> DecodeDate(std::span<const uint8_t> bytes);
std::optional<ProgressSample> DecodeProgress(std::span<const uint8_t> payload);
std::optional<MeasurementResult> DecodeResult(std::span<const uint8_t> payload);
std::optional<StoredRecord> DecodeRecord(std::span<const uint8_t> payload);
std::optional<ParameterBlock> DecodeParameters(std::span<const uint8_t> payload);
std::optional<HistoryIndexEntry> DecodeIndexEntry(std::span<const uint8_t> payload);
std::optional<MemoTexts> DecodeConnectMemos(std::span<const uint8_t> payload);

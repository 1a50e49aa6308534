// The measurement payloads decoded into typed values, from literal frames.

#include "protocol/Measurement.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(DecodeProgress, CurrentFrequencyAndImpedance) {
    // Each value is four bytes, and the decoder needs at least these twelve.
    const std::vector<uint8_t> payload = {0xa4, 0x70, 0x3d, 0x40,   // 2.96 A
                                          0x00, 0x00, 0x48, 0x42,   // 50 Hz
                                          0x6f, 0x12, 0x03, 0x3a};  // 0.0005 kΩ
    const auto sample = DecodeProgress(payload);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->currentAmperes, 2.96f);
    EXPECT_EQ(sample->frequencyHz, 50.0f);
    EXPECT_EQ(sample->impedanceKiloOhms, 0.0005f);
    // The impedance arrives in kilo-ohms, and ImpedanceOhms multiplies it by 1000.
    EXPECT_EQ(sample->ImpedanceOhms(), 0.0005f * 1000.0f);
}

TEST(DecodeResult, ValuesDateAndDerivedResistance) {
    // Four four-byte values followed by six date bytes make 22 bytes, the shortest payload
    // DecodeResult accepts.
    const std::vector<uint8_t> payload = {0xb6, 0xf3, 0x9d, 0x3f,  // Zx 1.234 kΩ
                                          0x00, 0x00, 0x5c, 0x43,  // 220 V or Ωm
                                          0x00, 0x00, 0x40, 0x40,  // Ix 3 A
                                          0x00, 0x00, 0x20, 0x41,  // φ 10°
                                          25,   3,    9,    8,    5, 7};
    const auto result = DecodeResult(payload);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->zxKiloOhms, 1.234f);
    EXPECT_EQ(result->voltageOrResistivity, 220.0f);
    EXPECT_EQ(result->ixAmperes, 3.0f);
    EXPECT_EQ(result->phiDegrees, 10.0f);
    EXPECT_EQ(result->date, (InstrumentDate{25, 3, 9, 8, 5, 7}));
    // The date's first byte holds a two-digit year; 25 gives 2025.
    EXPECT_EQ(result->date.Year(), 2025);
    // 1.234 kΩ times 1000 is 1234 Ω.
    EXPECT_EQ(result->ZxOhms(), 1234.0f);
    // 1234 Ω × cos 10° = 1215.25 Ω.
    EXPECT_NEAR(result->RxOhms(), 1215.25f, 0.01f);
}

TEST(DecodeRecord, EveryField) {
    // Three code bytes, seven four-byte values, three eight-byte memo fields and six date bytes: 3
    // + 28 + 24 + 6 = 61.
    const std::array<uint8_t, 61> payload = {
        5,    9,    2,                           // resistivity, 5 A, dual
        0xcd, 0xcc, 0x4c, 0x3c,                  // Rx 0.0125 kΩ
        0xf4, 0xfd, 0x54, 0x3c,                  // Zx 0.013 kΩ
        0x00, 0x40, 0x1c, 0x45,                  // ρ 2500 Ωm
        0x00, 0x00, 0x40, 0x40,                  // Ix 3 A
        0x1f, 0x85, 0x45, 0xc1,                  // φ -12.345°
        0x00, 0x80, 0xed, 0x43,                  // f1 475.0 tenths of Hz
        0x00, 0x40, 0x03, 0x44,                  // f2 525.0
        10,   11,   1,    2,    62, 62, 62, 62,  // device number "AB12    "
        36,   62,   37,   62,   62, 62, 62, 62,  // tester "a b     "
        0,    9,    35,   61,   63, 0,  0,  0,   // location with a code beyond 62
        15,   6,    1,    12,   0,  59};
    const auto record = DecodeRecord(payload);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->item, TestItem::Resistivity);
    EXPECT_TRUE(record->IsResistivity());
    EXPECT_EQ(record->current, TestCurrent::A5);
    EXPECT_EQ(CurrentAmperes(record->current), 5);
    EXPECT_EQ(record->mode, FrequencyMode::Dual);
    EXPECT_FALSE(record->IsSingleFrequency());
    EXPECT_EQ(record->rxKiloOhms, 0.0125f);
    EXPECT_EQ(record->zxKiloOhms, 0.013f);
    EXPECT_EQ(record->voltageOrResistivity, 2500.0f);
    EXPECT_EQ(record->ixAmperes, 3.0f);
    EXPECT_EQ(record->phiDegrees, -12.345f);
    // The frequencies are sent in tenths of a hertz, so 475.0 becomes 47.5 Hz and 525.0 becomes
    // 52.5 Hz.
    EXPECT_EQ(record->F1Hz(), 47.5);
    EXPECT_EQ(record->F2Hz(), 52.5);
    // Memo codes map as follows: 0 to 9 are the digits, 10 to 35 are 'A' to 'Z', 36 to 61 are 'a'
    // to 'z', 62 is a space, and any code above 62 becomes '?'. So the location bytes 0, 9, 35,
    // 61, 63, 0, 0, 0 read "09Zz?000".
    EXPECT_EQ(record->memo.DeviceNumber(), "AB12    ");
    EXPECT_EQ(record->memo.Tester(), "a b     ");
    EXPECT_EQ(record->memo.Location(), "09Zz?000");
    EXPECT_EQ(record->date, (InstrumentDate{15, 6, 1, 12, 0, 59}));
}

TEST(DecodeRecord, UnknownCodesAreKeptAsSent) {
    // All other bytes stay zero; only the three code bytes matter here.
    std::array<uint8_t, 61> payload{};
    payload[0] = 6;
    payload[1] = 255;
    payload[2] = 0;
    const auto record = DecodeRecord(payload);
    ASSERT_TRUE(record);
    EXPECT_EQ(Code(record->item), 6);
    // An item code with no name decodes anyway, keeps its value 6, and has an empty name.
    EXPECT_EQ(TestItemName(record->item), "");
    EXPECT_FALSE(record->IsResistivity());
    // Current code 255 still decodes, and this pins what CurrentAmperes returns for it.
    EXPECT_EQ(CurrentAmperes(record->current), 128);
    // Every mode code but 1 is dual in a record.
    EXPECT_FALSE(record->IsSingleFrequency());
}

TEST(ParameterBlock, DecodesAndEncodesTheWireBytes) {
    struct Case {
        std::array<uint8_t, 9> bytes;
        ParameterBlock block;
    };
    const std::vector<Case> cases = {
        {{1, 5, 2, 1, 1, 0x00, 0x19, 0x00, 0x19},
         {TestItem::GroundImpedance, TestCurrent::A3, FrequencyMode::Dual, 1, Spacing::Equal, 25,
          25}},
        {{5, 9, 1, 8, 2, 0x01, 0x2c, 0x00, 0x2d},
         {TestItem::Resistivity, TestCurrent::A5, FrequencyMode::Single, 8, Spacing::Unequal, 300,
          45}},
        {{2, 1, 1, 6, 1, 0xff, 0xff, 0x03, 0xe7},
         {TestItem::PowerMode, TestCurrent::A1, FrequencyMode::Single, 6, Spacing::Equal, 65535,
          999}},
    };
    for (const Case& c : cases) {
        const auto decoded = DecodeParameters(c.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, c.block);
        // Encode must reproduce the nine bytes exactly, so decoding and encoding are inverses for
        // these blocks.
        EXPECT_EQ(c.block.Encode(), c.bytes);
    }
}

TEST(HistoryIndexEntry, CountNumberAndDate) {
    // The stored count, the record number, then six date bytes: 8 bytes in all.
    const std::vector<uint8_t> payload = {7, 12, 14, 12, 31, 9, 5, 0};
    const auto entry = DecodeIndexEntry(payload);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->stored, 7);
    EXPECT_EQ(entry->number, 12);
    EXPECT_EQ(entry->date, (InstrumentDate{14, 12, 31, 9, 5, 0}));
}

TEST(ConnectMemos, ThreeFieldsInOrder) {
    // Filled with 62, so every position not set below reads as a space. Offsets 0, 8 and 16 start
    // the device number, the tester and the location.
    std::vector<uint8_t> payload(24, 62);
    payload[0] = 10;
    payload[8] = 36;
    payload[16] = 1;
    const auto memo = DecodeConnectMemos(payload);
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->DeviceNumber(), "A       ");
    EXPECT_EQ(memo->Tester(), "a       ");
    EXPECT_EQ(memo->Location(), "1       ");
}

TEST(Decoders, ShortPayloadsGiveNoValue) {
    const std::vector<uint8_t> bytes(60, 1);
    const std::span<const uint8_t> all(bytes);
    // Each length is one short of the size the decoders above read: 12, 22, 61, 9, 8, 24 and 6
    // bytes.
    EXPECT_FALSE(DecodeProgress(all.first(11)));
    EXPECT_FALSE(DecodeResult(all.first(21)));
    EXPECT_FALSE(DecodeRecord(all.first(60)));
    EXPECT_FALSE(DecodeParameters(all.first(8)));
    EXPECT_FALSE(DecodeIndexEntry(all.first(7)));
    EXPECT_FALSE(DecodeConnectMemos(all.first(23)));
    EXPECT_FALSE(DecodeDate(all.first(5)));
    // Exactly twelve bytes are enough for a progress sample.
    EXPECT_TRUE(DecodeProgress(all.first(12)));
}

TEST(NominalFrequencies, ListOrderOfTheInstrument) {
    struct Case {
        FrequencyMode mode;
        uint8_t code;
        double f1, f2;
    };
    const std::vector<Case> cases = {
        {FrequencyMode::Single, 1, 45, 45},   {FrequencyMode::Single, 6, 47.5, 47.5},
        {FrequencyMode::Single, 8, 40, 40},   {FrequencyMode::Dual, 1, 45, 55},
        {FrequencyMode::Dual, 3, 47.5, 52.5}, {FrequencyMode::Dual, 4, 40, 60},
    };
    for (const Case& c : cases) {
        // Single-frequency codes give the same frequency twice, while dual codes give a pair
        // around the nominal value.
        const auto pair = NominalFrequencies(c.mode, c.code);
        ASSERT_TRUE(pair) << int(c.code);
        EXPECT_EQ(pair->f1Hz, c.f1);
        EXPECT_EQ(pair->f2Hz, c.f2);
    }
    // Single codes 0 and 9, dual code 5, and the undefined mode value 3 give no pair.
    EXPECT_FALSE(NominalFrequencies(FrequencyMode::Single, 0));
    EXPECT_FALSE(NominalFrequencies(FrequencyMode::Single, 9));
    EXPECT_FALSE(NominalFrequencies(FrequencyMode::Dual, 5));
    EXPECT_FALSE(NominalFrequencies(static_cast<FrequencyMode>(3), 1));
}

}  // namespace

// The screens and quorix-cli both take the operator's advice for a power error from here.
TEST(PowerErrorAdvice, RangeAndTheTwoCodesThatNeedARestart) {
    // Codes below 0xb0 or above 0xbc give Unknown. Inside that range, 0xb5 and 0xba call for a
    // restart, and the other codes tested call for testing again.
    const struct {
        uint8_t code;
        PowerErrorAdvice advice;
    } cases[] = {
        {0x00, PowerErrorAdvice::Unknown},   {0xaf, PowerErrorAdvice::Unknown},
        {0xb0, PowerErrorAdvice::TestAgain}, {0xb4, PowerErrorAdvice::TestAgain},
        {0xb5, PowerErrorAdvice::Restart},   {0xb6, PowerErrorAdvice::TestAgain},
        {0xba, PowerErrorAdvice::Restart},   {0xbc, PowerErrorAdvice::TestAgain},
        {0xbd, PowerErrorAdvice::Unknown},   {0xff, PowerErrorAdvice::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdviceForPowerError(c.code), c.advice) << static_cast<int>(c.code);
    }
}

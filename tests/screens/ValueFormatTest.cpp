// Value formatting: band tables, single-precision edges, Rx, truncation, frequency labels and
// dates.

#include "screens/ValueFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Float special values for the formatters, kept as float so they are passed at the same precision
// as the decoded payload values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Case {
    float value;
    std::string expected;
};

// Four bytes, least significant first, read as an IEEE single; 00 00 80 3f is 1.0f.
TEST(ReadPayloadFloat, ReadsLeastSignificantByteFirst) {
    const uint8_t one[] = {0x00, 0x00, 0x80, 0x3f};
    const uint8_t z[] = {0xb6, 0xf3, 0x9d, 0x3f};
    const uint8_t negative[] = {0x00, 0x00, 0x48, 0xc1};
    const uint8_t minusInf[] = {0x00, 0x00, 0x80, 0xff};
    const uint8_t nan[] = {0x00, 0x00, 0xc0, 0x7f};
    EXPECT_EQ(ReadPayloadFloat(one), 1.0f);
    EXPECT_EQ(ReadPayloadFloat(z), 1.234f);
    EXPECT_EQ(ReadPayloadFloat(negative), -12.5f);
    EXPECT_EQ(ReadPayloadFloat(minusInf), -kInf);
    EXPECT_TRUE(std::isnan(ReadPayloadFloat(nan)));
}

// The value is compared with the band bounds from the top down. From 100000 up it prints in kΩ
// with one decimal, then two and three decimals from 10000 and 1000. The Ω bands follow the same
// pattern from 100, 10 and 1. Below 1 it switches to mΩ, and 0.01f, zero, negatives, −∞ and NaN
// get three mΩ decimals. A value just under a bound stays in the lower band and can round up to
// the bound's digits.
TEST(FormatImpedance, BandsFromTheTop) {
    const std::vector<Case> cases = {
        {kInf, "Rx=∞kΩ"},
        {100000.0f, "Rx=100.0kΩ"},
        // Just under a bound takes the lower band even when it prints like the bound.
        {std::nextafter(100000.0f, 0.0f), "Rx=100.00kΩ"},
        {99990.0f, "Rx=99.99kΩ"},
        {10000.0f, "Rx=10.00kΩ"},
        {9999.0f, "Rx=9.999kΩ"},
        {1000.0f, "Rx=1.000kΩ"},
        {std::nextafter(1000.0f, 0.0f), "Rx=1000.0Ω"},
        {999.9f, "Rx=999.9Ω"},
        {100.0f, "Rx=100.0Ω"},
        {99.99f, "Rx=99.99Ω"},
        {10.0f, "Rx=10.00Ω"},
        {9.999f, "Rx=9.999Ω"},
        {1.0f, "Rx=1.000Ω"},
        {std::nextafter(1.0f, 0.0f), "Rx=1000.0mΩ"},
        {0.5f, "Rx=500.0mΩ"},
        // 0.1f lies above 0.1, 0.01f below 0.01.
        {0.1f, "Rx=100.0mΩ"},
        {0.05f, "Rx=50.00mΩ"},
        {0.01f, "Rx=10.000mΩ"},
        {0.0f, "Rx=0.000mΩ"},
        {-100.0f, "Rx=-100000.000mΩ"},
        {-kInf, "Rx=-∞mΩ"},
        {kNaN, "Rx=无效mΩ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatImpedance("Rx", c.value), c.expected) << "value " << c.value;
    }
    // The label argument is used as the prefix exactly as given.
    EXPECT_EQ(FormatImpedance("Zx", 500.0f), "Zx=500.0Ω");
    EXPECT_EQ(FormatImpedance("Zx", 0.01f), "Zx=10.000mΩ");
}

// These are the impedance bands with "m" appended to the unit, so 0.005 prints as 5.000mΩm.
TEST(FormatResistivity, SameBandsInOhmMetres) {
    const std::vector<Case> cases = {
        {100000.0f, "ρ=100.0kΩm"}, {12340.0f, "ρ=12.34kΩm"}, {2500.0f, "ρ=2.500kΩm"},
        {150.0f, "ρ=150.0Ωm"},     {10.0f, "ρ=10.00Ωm"},     {1.0f, "ρ=1.000Ωm"},
        {0.1f, "ρ=100.0mΩm"},      {0.05f, "ρ=50.00mΩm"},    {0.005f, "ρ=5.000mΩm"},
        {-1.0f, "ρ=-1000.000mΩm"}, {kNaN, "ρ=无效mΩm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatResistivity(c.value), c.expected) << "value " << c.value;
    }
}

// There is no kV band: from 100 V up the value prints in V with one decimal. Below 1 V it switches
// to mV, so −1 V prints as −1000.000mV.
TEST(FormatVoltage, VoltsAndMillivolts) {
    const std::vector<Case> cases = {
        {kInf, "Vx=∞V"},        {100.0f, "Vx=100.0V"},     {99.99f, "Vx=99.99V"},
        {10.0f, "Vx=10.00V"},   {9.999f, "Vx=9.999V"},     {1.0f, "Vx=1.000V"},
        {0.5f, "Vx=500.0mV"},   {0.1f, "Vx=100.0mV"},      {0.05f, "Vx=50.00mV"},
        {0.01f, "Vx=10.000mV"}, {-1.0f, "Vx=-1000.000mV"}, {kNaN, "Vx=无效mV"},
        {-kInf, "Vx=-∞mV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatVoltage(c.value), c.expected) << "value " << c.value;
    }
}

// The current never switches to mA, so 0.5 stays as 0.500A and negatives stay in A. The phase uses
// the same bands, so −150° falls into the three-decimal band.
TEST(FormatCurrentAndPhase, ThreeBandsWithoutMilliBand) {
    const std::vector<Case> currents = {
        {100.0f, "Ix=100.0A"}, {12.5f, "Ix=12.50A"}, {10.0f, "Ix=10.00A"},
        {9.999f, "Ix=9.999A"}, {0.5f, "Ix=0.500A"},  {-0.5f, "Ix=-0.500A"},
        {kInf, "Ix=∞A"},       {-kInf, "Ix=-∞A"},    {kNaN, "Ix=无效A"},
    };
    for (const Case& c : currents) {
        EXPECT_EQ(FormatCurrent(c.value), c.expected) << "value " << c.value;
    }
    const std::vector<Case> phases = {
        {180.0f, "φ=180.0°"},     {100.0f, "φ=100.0°"}, {99.5f, "φ=99.50°"},
        {10.0f, "φ=10.00°"},      {9.5f, "φ=9.500°"},   {-12.345f, "φ=-12.345°"},
        {-150.0f, "φ=-150.000°"}, {kNaN, "φ=无效°"},
    };
    for (const Case& c : phases) {
        EXPECT_EQ(FormatPhase(c.value), c.expected) << "value " << c.value;
    }
}

// The progress form has no label and no mΩ band: values below 1 Ω, including negatives, print in Ω
// with three decimals.
TEST(FormatProgressImpedance, NoMilliohmBand) {
    const std::vector<Case> cases = {
        {100000.0f, "100.0kΩ"}, {10000.0f, "10.00kΩ"}, {1000.0f, "1.000kΩ"}, {999.9f, "999.9Ω"},
        {10.0f, "10.00Ω"},      {9.999f, "9.999Ω"},    {0.5f, "0.500Ω"},     {0.0f, "0.000Ω"},
        {-1.0f, "-1.000Ω"},     {kNaN, "无效Ω"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatProgressImpedance(c.value), c.expected) << "value " << c.value;
    }
}

TEST(ResistanceFromImpedance, UsesTheFixedPiConstant) {
    // Rx = Zx × cos(φ × 3.1415926 / 180), so 1234 Ω at 10° gives about 1215.3 Ω, printed as
    // 1.215kΩ; at 0° the impedance passes through unchanged.
    EXPECT_EQ(FormatImpedance("Rx", ResistanceFromImpedance(1234.0f, 10.0f)), "Rx=1.215kΩ");
    EXPECT_EQ(FormatImpedance("Rx", ResistanceFromImpedance(500.0f, 0.0f)), "Rx=500.0Ω");
    // Beyond 90° the resistive part is negative.
    EXPECT_EQ(FormatImpedance("Rx", ResistanceFromImpedance(100.0f, 180.0f)), "Rx=-100000.000mΩ");
    // cos(90 × 3.1415926 / 180) is 2.68e-8, not 0: 1 MΩ at 90° leaves 26.79 mΩ.
    EXPECT_EQ(FormatImpedance("Rx", ResistanceFromImpedance(1.0e6f, 90.0f)), "Rx=26.79mΩ");
}

// Digits after the first decimal are dropped toward zero (4.99 becomes 4.9, −2.96 becomes −2.9).
// −0.05 prints as "0.0" with no sign, and NaN still prints as the invalid marker.
TEST(TruncateToTenth, CutsTowardZero) {
    const std::vector<Case> cases = {
        {4.99f, "4.9"},   {2.96f, "2.9"},           {0.7f, "0.7"},
        {49.99f, "49.9"}, {50.0f, "50.0"},          {-2.96f, "-2.9"},
        {-0.05f, "0.0"},  {1.0e9f, "1000000000.0"}, {kNaN, "无效"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFixed(TruncateToTenth(c.value), 1), c.expected) << "value " << c.value;
    }
}

// In single mode the one nominal frequency fills both f1 and f2. Each label has two decimals
// followed by Hz.
TEST(FormatFrequencyLabel, SingleAndDualLists) {
    struct LabelCase {
        FrequencyMode mode;
        uint8_t code;
        std::string f1;
        std::string f2;
    };
    const std::vector<LabelCase> cases = {
        {FrequencyMode::Single, 1, "45.00Hz", "45.00Hz"},  // 45Hz
        {FrequencyMode::Single, 4, "60.00Hz", "60.00Hz"},  // 60Hz
        {FrequencyMode::Single, 6, "47.50Hz", "47.50Hz"},  // 47.5Hz
        {FrequencyMode::Single, 7, "52.50Hz", "52.50Hz"},  // 52.5Hz
        {FrequencyMode::Dual, 1, "45.00Hz", "55.00Hz"},    // 45/55Hz
        {FrequencyMode::Dual, 2, "55.00Hz", "65.00Hz"},    // 55/65Hz
        {FrequencyMode::Dual, 3, "47.50Hz", "52.50Hz"},    // 47.5/52.5Hz
        {FrequencyMode::Dual, 4, "40.00Hz", "60.00Hz"},    // 40/60Hz
    };
    for (const LabelCase& c : cases) {
        const FrequencyLabels labels = FormatFrequencyLabel(NominalFrequencies(c.mode, c.code));
        EXPECT_EQ(labels.f1, c.f1) << int(c.mode) << " " << int(c.code);
        EXPECT_EQ(labels.f2, c.f2) << int(c.mode) << " " << int(c.code);
    }
    // No frequency (an empty list): the figures are left out.
    const FrequencyLabels none = FormatFrequencyLabel(std::nullopt);
    EXPECT_EQ(none.f1, ".00Hz");
    EXPECT_EQ(none.f2, ".00Hz");
}

// The six bytes are year since 2000, month, day, hour, minute and second. Each is zero-padded to
// two digits, and the year is prefixed with "20", so year 0 prints as 2000.
TEST(FormatDateTime, TwoDigitsWithLeadingZeros) {
    const uint8_t march[] = {25, 3, 9, 8, 5, 7};
    const uint8_t newYear[] = {14, 12, 31, 9, 5, 0};
    const uint8_t zero[] = {0, 1, 1, 0, 0, 0};
    EXPECT_EQ(FormatDateTime(DecodeDate(march).value()), "2025-03-09 08:05:07");
    EXPECT_EQ(FormatDateTime(DecodeDate(newYear).value()), "2014-12-31 09:05:00");
    EXPECT_EQ(FormatDateTime(DecodeDate(zero).value()), "2000-01-01 00:00:00");
}

}  // namespace

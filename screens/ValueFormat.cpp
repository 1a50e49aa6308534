#include "screens/ValueFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "screens/Translate.h"

namespace {

constexpr char kInfinity[] = "∞";

// How a band turns the value into the printed number. The scaling is done in single
// precision, like every other working value of a result.
enum class Scale { Kilo, Unit, Milli };

struct Band {
    double bound;  // lower bound, compared with the value widened to double
    Scale scale;
    int decimals;
    const char* unit;
};

float Scaled(float value, Scale scale) {
    switch (scale) {
        case Scale::Kilo:
            return value / 1000.0f;
        case Scale::Milli:
            return value * 1000.0f;
        case Scale::Unit:
            break;
    }
    return value;
}

// The first band whose bound the value reaches, tested from the top; the last band takes
// everything else (smaller, negative and not-a-number values).
template <std::size_t N>
std::string FormatBanded(std::string_view prefix, float value, const std::array<Band, N>& bands) {
    const Band* chosen = &bands.back();
    for (const Band& band : bands) {
        if (static_cast<double>(value) >= band.bound) {
            chosen = &band;
            break;
        }
    }
    std::string text(prefix);
    text += FormatFixed(static_cast<double>(Scaled(value, chosen->scale)), chosen->decimals);
    text += chosen->unit;
    return text;
}

// Nine bands from 100 k down to below 0.01 shared by impedance and resistivity.
constexpr std::array<Band, 9> OhmBands(const char* kilo, const char* unit, const char* milli) {
    return {{{100000.0, Scale::Kilo, 1, kilo},
             {10000.0, Scale::Kilo, 2, kilo},
             {1000.0, Scale::Kilo, 3, kilo},
             {100.0, Scale::Unit, 1, unit},
             {10.0, Scale::Unit, 2, unit},
             {1.0, Scale::Unit, 3, unit},
             {0.1, Scale::Milli, 1, milli},
             {0.01, Scale::Milli, 2, milli},
             {0.0, Scale::Milli, 3, milli}}};
}

constexpr auto kImpedanceBands = OhmBands("kΩ", "Ω", "mΩ");
constexpr auto kResistivityBands = OhmBands("kΩm", "Ωm", "mΩm");

// The last band's bound is never tested: a value that reaches no other bound lands there.
constexpr std::array<Band, 6> kVoltageBands = {{{100.0, Scale::Unit, 1, "V"},
                                                {10.0, Scale::Unit, 2, "V"},
                                                {1.0, Scale::Unit, 3, "V"},
                                                {0.1, Scale::Milli, 1, "mV"},
                                                {0.01, Scale::Milli, 2, "mV"},
                                                {0.0, Scale::Milli, 3, "mV"}}};

constexpr std::array<Band, 3> kCurrentBands = {
    {{100.0, Scale::Unit, 1, "A"}, {10.0, Scale::Unit, 2, "A"}, {0.0, Scale::Unit, 3, "A"}}};

constexpr std::array<Band, 3> kPhaseBands = {
    {{100.0, Scale::Unit, 1, "°"}, {10.0, Scale::Unit, 2, "°"}, {0.0, Scale::Unit, 3, "°"}}};

constexpr std::array<Band, 6> kProgressImpedanceBands = {{{100000.0, Scale::Kilo, 1, "kΩ"},
                                                          {10000.0, Scale::Kilo, 2, "kΩ"},
                                                          {1000.0, Scale::Kilo, 3, "kΩ"},
                                                          {100.0, Scale::Unit, 1, "Ω"},
                                                          {10.0, Scale::Unit, 2, "Ω"},
                                                          {0.0, Scale::Unit, 3, "Ω"}}};

}  // namespace

std::string FormatFixed(double value, int decimals) {
    if (std::isnan(value)) {
        return ScreenTr("ValueFormat", "无效");
    }
    if (std::isinf(value)) {
        return value > 0 ? std::string(kInfinity) : std::string("-") + kInfinity;
    }
    // Wide enough for the largest double in fixed notation.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

std::string FormatImpedance(std::string_view label, float ohms) {
    std::string prefix(label);
    prefix += '=';
    return FormatBanded(prefix, ohms, kImpedanceBands);
}

std::string FormatResistivity(float ohmMetres) {
    return FormatBanded("ρ=", ohmMetres, kResistivityBands);
}

std::string FormatVoltage(float volts) {
    return FormatBanded("Vx=", volts, kVoltageBands);
}

std::string FormatCurrent(float amperes) {
    return FormatBanded("Ix=", amperes, kCurrentBands);
}

std::string FormatPhase(float degrees) {
    return FormatBanded("φ=", degrees, kPhaseBands);
}

std::string FormatProgressImpedance(float ohms) {
    return FormatBanded("", ohms, kProgressImpedanceBands);
}

double TruncateToTenth(float value) {
    // Truncating in floating point keeps values beyond the range of an int (and not-a-number)
    // defined; adding 0.0 turns a truncated -0.0 into 0.0.
    const float tenths = std::trunc(value * 10.0f);
    return static_cast<double>(tenths) / 10.0 + 0.0;
}

FrequencyLabels FormatFrequencyLabel(std::optional<FrequencyPair> nominal) {
    if (!nominal) {
        return {".00Hz", ".00Hz"};
    }
    return {FormatFixed(nominal->f1Hz, 2) + "Hz", FormatFixed(nominal->f2Hz, 2) + "Hz"};
}

std::string FormatDateTime(const InstrumentDate& date) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "20%02d-%02d-%02d %02d:%02d:%02d",
                  date.yearSince2000, date.month, date.day, date.hour, date.minute, date.second);
    return buffer.data();
}

/*
 * Turns measured values, frequency combo texts and instrument dates into the display texts of the
 * run and record screens. Each value type has a table of bands ordered from the largest bound
 * down; FormatBanded picks the first band the value reaches, scales the value in single precision
 * and prints it with that band's fixed decimals and unit. Not-a-number and infinite values bypass
 * the digits and print as fixed texts, still followed by the band's unit. The frequency label is
 * cut on Unicode code points by decoding and re-encoding UTF-8, so multibyte text is never split
 * inside a character.
 */
#include "console/ValueFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Printed in place of digits for NaN and infinity; infinity gains a leading "-" when negative.
constexpr char kNotANumber[] = "无效";
constexpr char kInfinity[] = "∞";

// How a band turns the value into the printed number. The scaling is done in single
// precision, like every other working value of a result.
enum class Scale { Kilo, Unit, Milli };

// A band of a table: bound is the smallest value it accepts, scale and decimals shape the number,
// and unit follows it.
struct Band {
    double bound;  // lower bound, compared with the value widened to double
    Scale scale;
    int decimals;
    const char* unit;
};

// The scaling is done in float, so the printed number carries float rounding before it is widened
// to double.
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
    // NaN and values below every bound fail each comparison and keep this default last band. For
    // example, -inf lands in the last band and prints as "-∞mΩ".
    const Band* chosen = &bands.back();
    for (const Band& band : bands) {
        if (static_cast<double>(value) >= band.bound) {
            chosen = &band;
            break;
        }
    }
    std::string text(prefix);
    // Example with impedance: 250 reaches the bound 100, stays unscaled and gets one decimal,
    // giving "250.0Ω".
    text += FormatFixed(static_cast<double>(Scaled(value, chosen->scale)), chosen->decimals);
    text += chosen->unit;
    return text;
}

// Nine bands from 100 k down to below 0.01 shared by impedance and resistivity.
constexpr std::array<Band, 9> OhmBands(const char* kilo, const char* unit, const char* milli) {
    // The order matters, because the first bound reached wins. For example, 0.05 reaches 0.01, is
    // multiplied by 1000 and printed with two decimals as "50.00mΩ".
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

// Current and phase are never rescaled; only the number of decimals changes between 100, 10 and
// below.
constexpr std::array<Band, 3> kCurrentBands = {
    {{100.0, Scale::Unit, 1, "A"}, {10.0, Scale::Unit, 2, "A"}, {0.0, Scale::Unit, 3, "A"}}};

constexpr std::array<Band, 3> kPhaseBands = {
    {{100.0, Scale::Unit, 1, "°"}, {10.0, Scale::Unit, 2, "°"}, {0.0, Scale::Unit, 3, "°"}}};

// Progress impedance has no milli bands: anything below 10, including negatives, prints in Ω with
// three decimals.
constexpr std::array<Band, 6> kProgressImpedanceBands = {{{100000.0, Scale::Kilo, 1, "kΩ"},
                                                          {10000.0, Scale::Kilo, 2, "kΩ"},
                                                          {1000.0, Scale::Kilo, 3, "kΩ"},
                                                          {100.0, Scale::Unit, 1, "Ω"},
                                                          {10.0, Scale::Unit, 2, "Ω"},
                                                          {0.0, Scale::Unit, 3, "Ω"}}};

// UTF-8 to code points and back, so that the frequency text is cut between characters,
// never inside one. Malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view text) {
    // Lead bytes of two, three or four byte sequences contribute their low bits, and each
    // continuation byte adds six more. For example, E2 82 AC gives U+20AC.
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        // This ensures all continuation bytes exist before any is read. On failure only the lead
        // byte is consumed, so each leftover continuation byte later becomes its own U+FFFD
        // through the final else branch.
        bool ok = i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        if (!ok) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Inverse of DecodeUtf8: it picks one to four bytes from the code point's size and puts six bits
// into each continuation byte.
std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Up to count characters from pos; characters past the end are simply not there.
std::string Slice(const std::u32string& text, std::size_t pos, std::size_t count) {
    // A start past the end gives an empty text; substr clamps count to the characters that remain.
    if (pos >= text.size()) {
        return {};
    }
    return EncodeUtf8(std::u32string_view(text).substr(pos, count));
}

}  // namespace

// A finite value is printed with std::to_chars in fixed notation with exactly decimals digits
// after the point, and no exponent.
std::string FormatFixed(double value, int decimals) {
    if (std::isnan(value)) {
        return kNotANumber;
    }
    if (std::isinf(value)) {
        return value > 0 ? std::string(kInfinity) : std::string("-") + kInfinity;
    }
    // Wide enough for the largest double in fixed notation.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    // to_chars writes no terminator, so the text is taken as the range up to result.ptr.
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

// Example: 12.37f times 10 is about 123.7, truncation gives 123, and the result is 12.3. A value
// of -0.05 gives -0.0, which the added 0.0 turns into 0.0.
double TruncateToTenth(float value) {
    // Truncating in floating point keeps values beyond the range of an int (and not-a-number)
    // defined; adding 0.0 turns a truncated -0.0 into 0.0.
    const float tenths = std::trunc(value * 10.0f);
    return static_cast<double>(tenths) / 10.0 + 0.0;
}

// Example: "12.5/25.0" has a dot at index 2, so the labels are "12.50Hz" and "25.00Hz". "16/32"
// gives "16.00Hz" and "32.00Hz".
FrequencyLabels FormatFrequencyLabel(std::string_view comboText) {
    const std::u32string text = DecodeUtf8(comboText);
    // The dot test looks only at the start of the whole text, and the same shape is applied to the
    // part after the slash.
    const bool dotAtTwo = text.size() >= 3 && text[2] == U'.';
    const std::size_t slash = text.find(U'/');
    FrequencyLabels labels;
    if (slash == std::u32string::npos) {
        // Without a slash there is one frequency: the first four or two characters, with f2 a copy
        // of f1.
        labels.f1 = dotAtTwo ? Slice(text, 0, 4) + "0Hz" : Slice(text, 0, 2) + ".00Hz";
        labels.f2 = labels.f1;
    } else if (dotAtTwo) {
        labels.f1 = Slice(text, 0, slash) + "0Hz";
        labels.f2 = Slice(text, slash + 1, 4) + "0Hz";
    } else {
        labels.f1 = Slice(text, 0, slash) + ".00Hz";
        labels.f2 = Slice(text, slash + 1, 2) + ".00Hz";
    }
    return labels;
}

std::string FormatDateTime(const InstrumentDate& date) {
    std::array<char, 64> buffer{};
    // Each field is printed with at least two digits, and the year follows a literal "20".
    std::snprintf(buffer.data(), buffer.size(), "20%02d-%02d-%02d %02d:%02d:%02d",
                  date.yearSince2000, date.month, date.day, date.hour, date.minute, date.second);
    return buffer.data();
}

std::string FormatDateTime(const uint8_t* p) {
    // Reads six bytes from p. If DecodeDate yields no date, value() throws
    // std::bad_optional_access.
    return FormatDateTime(DecodeDate(std::span<const uint8_t>(p, 6)).value());
}

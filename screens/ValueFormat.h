#pragma once
// Value formatting of the measured quantities: each quantity is ranged into a unit by a band
// table (the first band whose lower bound the value reaches, tested from the top) and printed
// with a fixed number of decimals. Texts are UTF-8 and do not depend on the locale.
//
// A value that is not a number is printed as "无效" and an infinite one as "∞" or "-∞", in the
// band the table gives them (not-a-number and negative values fall through to the last band,
// positive infinity stops at the first).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/Measurement.h"

// "Rx=…" / "Zx=…" from kΩ down to mΩ; label is "Rx" or "Zx".
std::string FormatImpedance(std::string_view label, float ohms);
// "ρ=…" from kΩm down to mΩm.
std::string FormatResistivity(float ohmMetres);
// "Vx=…" in V or mV.
std::string FormatVoltage(float volts);
// "Ix=…A".
std::string FormatCurrent(float amperes);
// "φ=…°".
std::string FormatPhase(float degrees);
// Impedance on the progress screen: kΩ or Ω, no label, no milliohm band.
std::string FormatProgressImpedance(float ohms);

// A progress reading cut to one decimal by truncation toward zero (4.99 gives 4.9).
double TruncateToTenth(float value);

// printf-style "%0.<decimals>f" of a double, independent of the locale, with the spellings
// above for not-a-number and infinity.
std::string FormatFixed(double value, int decimals);

struct FrequencyLabels {
    std::string f1;
    std::string f2;
};
// The two frequency texts of a result screen, of the nominal frequencies of the run
// (47.5 and 52.5 give 47.50Hz and 52.50Hz; a single frequency is shown twice). Without a
// frequency the figures are left out: ".00Hz" twice.
FrequencyLabels FormatFrequencyLabel(std::optional<FrequencyPair> nominal);

// "20%02d-%02d-%02d %02d:%02d:%02d" of the instrument's date.
std::string FormatDateTime(const InstrumentDate& date);

#pragma once
// The texts the console shows in its status panel during a run and for the instrument's
// history records. Every screen is one UTF-8 text, lines joined by CR LF, centred by leading
// blanks, with no line end at its end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/Measurement.h"

std::string TitleScreenText();

// First line of the run screens: five blanks, item, "/", current, "/", frequency mode.
std::string FormatRunHeader(std::string_view item, std::string_view current, std::string_view mode);

std::string PowerRampScreen(std::string_view header);
std::string PowerCommFailureScreen();
std::string TestPreparingScreen(std::string_view header);
std::string SamplingCommFailureScreen();
std::string PowerOutputScreen(std::string_view header);
// Power source error 0xb0-0xbc with its code; any other code gives an empty panel.
std::string PowerErrorScreen(uint8_t code);
std::string SwitchingPowerOffScreen();
// A run cut off because the line to the instrument went away.
std::string ConnectionLostScreen();
std::string PrintingScreen();
std::string PrintedScreen();
std::string SavingScreen();
std::string SavedScreen();

// A progress sample; count is the number of progress frames of this run including this one
// (5 % each, not capped).
std::string ProgressScreen(std::string_view header, const ProgressSample& sample, int count);

// What a screen of measured values shows: the run header, Rx, Zx, ρ or Vx, Ix, φ, the two
// frequency texts ("50.00Hz", or a dash where none is known) and the time of the measurement.
struct ValuesScreenContent {
    std::string header;
    float rxOhms = 0;
    float zxOhms = 0;
    bool resistivity = false;
    float voltageOrResistivity = 0;
    float ixAmperes = 0;
    float phiDegrees = 0;
    std::string f1;
    std::string f2;
    std::string time;
};
// The screen of measured values, each value line indented by nIndent blanks: nine on the
// result screen of a run, eight on a stored record's screen and an archived measurement's.
std::string ValuesScreen(const ValuesScreenContent& content, std::size_t nIndent);

// The final result. resistivity selects ρ for the second value; nominal holds the chosen
// frequencies (NominalFrequencies of the frequency mode and code).
std::string ResultScreen(std::string_view header, const MeasurementResult& result, bool resistivity,
                         std::optional<FrequencyPair> nominal);

// History index.
std::string HistoryCounterText(uint8_t stored);  // "可存100条     已用%03d条"
std::string HistoryRowNumber(uint8_t number);
std::string HistoryHelpScreen();
std::string HistoryClearedScreen();
// The record number of a list row as the instrument's one-byte N: leading blanks skipped,
// an optional sign, decimal digits up to the first other character (none give 0), low
// eight bits kept.
uint8_t ParseRecordNumber(std::string_view text);

// The name of a test item and of a frequency mode in the language of the user interface.
std::string ShownItemName(TestItem item);
std::string ShownModeName(bool bSingle);

// A stored record with the time text of the list row it was read from.
std::string RecordScreen(const StoredRecord& record, std::string_view recordTime);

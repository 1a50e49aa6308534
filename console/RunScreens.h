#pragma once
// The texts the console shows in its status panel during a run and for the instrument's
// history records. Every screen is one UTF-8 text, lines joined by CR LF, centred by leading
// blanks, with no line end at its end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Payload lengths of the responses decoded here.
constexpr std::size_t kProgressPayloadSize = 12;   // 0xcb
constexpr std::size_t kResultPayloadSize = 22;     // 0xdb
constexpr std::size_t kIndexEntryPayloadSize = 8;  // 0x1c
constexpr std::size_t kRecordPayloadSize = 61;     // 0x4c

// Offsets of the three memo texts (eight memo codes each) in a stored record: device
// number, tester, test location.
constexpr std::array<std::size_t, 3> kRecordMemoOffsets = {31, 39, 47};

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

// Progress frame (12 bytes: current A, frequency Hz, impedance kΩ); count is the number of
// progress frames of this run including this one (5 % each, not capped).
std::string ProgressScreen(std::string_view header, const uint8_t* payload, int count);

// Result frame (22 bytes: Zx kΩ, ρ Ωm or Vx V, Ix A, φ °, six date bytes). resistivity
// selects ρ for the second value; frequencyText is the text of the frequency combo.
std::string ResultScreen(std::string_view header, const uint8_t* payload, bool resistivity,
                         std::string_view frequencyText);

// History index.
std::string HistoryCounterText(uint8_t stored);  // "可存100条     已用%03d条"
std::string HistoryRowNumber(uint8_t number);
std::string HistoryHelpScreen();
std::string HistoryClearedScreen();
// The record number of a list row as the instrument's one-byte N: leading blanks skipped,
// an optional sign, decimal digits up to the first other character (none give 0), low
// eight bits kept.
uint8_t ParseRecordNumber(std::string_view text);

// Name of a test item code 1-5; any other code gives an empty text.
std::string TestItemName(uint8_t code);

// Stored record (61 bytes) with the time text of the list row it was read from.
std::string RecordScreen(const uint8_t* payload, std::string_view recordTime);

#pragma once
// What quorix-cli prints: the requested data on stdout as text (as the console shows it),
// JSON or CSV, and nothing else there. Numbers are written with a point whatever the
// locale, in the shortest form that reads back to the instrument's single-precision value;
// dates in ISO 8601 (the instrument's own clock, no time zone).

#include <QJsonObject>
#include <string>
#include <vector>

#include "cli/RunOptions.h"
#include "protocol/Measurement.h"

enum class OutputFormat { Text, Json, Csv };

// The float's shortest decimal form, as a double (0.389123f gives 0.389123).
double ShortestValue(float value);
// "2026-12-13T04:05:06".
std::string IsoDate(const InstrumentDate& date);
// A memo text without the blanks that pad it to eight characters.
std::string TrimMemo(const std::string& text);
// A console screen for a terminal: CR LF line ends become LF, and one LF ends it.
std::string ScreenText(const std::string& screen);

QJsonObject MemoJson(const MemoTexts& memos);
QJsonObject ParametersJson(const ParameterBlock& block);
QJsonObject ResultJson(const RunRequest& run, const MeasurementResult& result);
QJsonObject RecordJson(uint8_t number, const StoredRecord& record);
// Compact JSON of a value and a line end.
std::string JsonText(const QJsonObject& object);
std::string JsonText(const std::vector<QJsonObject>& array);

// CSV of rows with the same keys in the order of columns; a header line first. Fields are
// quoted when they hold a comma, a quote or a line end.
std::string CsvText(const std::vector<std::string>& columns, const std::vector<QJsonObject>& rows);

// Writes text to stdout in full; false on a write error (a closed pipe).
bool WriteStdout(const std::string& text);

// Writes text to the file the user named at path (see settings/UserFile.h); empty on success,
// else the reason. A regular file (or the user's own link to one) is replaced whole, with its
// mode kept, so that no reader sees half of it; "-", /dev/stdout and character devices are
// written in place; a link or FIFO another user planted is refused.
std::string WriteFileText(const std::string& path, const std::string& text);

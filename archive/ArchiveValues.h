#pragma once
// How the archive stores a measured value in few bytes and losslessly. The instrument sends
// single floats: a value that is one is stored as a 32-bit integer key (4 bytes in an
// SQLite file instead of 8) whose integer order is the order of the values, so the column
// sorts as the values do. A value that is not a single float keeps the key of its nearest
// float for sorting, and the row keeps its exact values in a short text beside.

#include <QString>
#include <QVariant>
#include <array>
#include <optional>

// The ordered key of the float nearest to value; NULL for NaN.
QVariant FloatKey(double value);
// The float a key stands for, widened; NaN for NULL.
double ValueOfKey(const QVariant& key);
// True when the key stands for value exactly (NaN included).
bool KeyIsExact(double value);

// The values of a row, written as text only when one of them has no exact key.
using RowValues = std::array<double, 5>;
QVariant ExactValuesText(const RowValues& values);
// The values of that text; no value when it is not five numbers.
std::optional<RowValues> ParseExactValues(const QString& text);

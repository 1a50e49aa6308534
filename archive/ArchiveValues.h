#pragma once
// How schema version 3 stored a measured value in few bytes: a value that is a single float
// as a 32-bit integer key whose integer order is the order of the values, and a row with a
// value that is not a single float with its exact values in a short text beside. Version 4
// stores plain doubles; the program reads this layout when it brings an archive of version
// 3 up to date.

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

/*
 * Encodes and decodes the version 3 value layout. FloatKey narrows a double to the nearest float
 * and turns its bits into an integer that sorts like the values, and ValueOfKey reverses this.
 * KeyIsExact tells whether that round trip loses nothing. ExactValuesText writes a row's five
 * doubles as text only when some value fails that test, and ParseExactValues reads such text back.
 */
#include "archive/ArchiveValues.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// A float's bits as a signed integer that orders as the floats do: non-negative floats keep
// their bits, negative ones have all but the sign bit flipped (the map is its own inverse).
int32_t OrderedBits(int32_t bits) {
    // For example, -1.0f maps to -1065353217 and -2.0f to -1073741825, so -2 < -1 holds. -0.0 maps
    // to -1, just below +0.0 at 0.
    return bits >= 0 ? bits : bits ^ 0x7fffffff;
}

}  // namespace

QVariant FloatKey(double value) {
    if (std::isnan(value)) {
        return QVariant(QMetaType::fromType<int>());
    }
    // Narrowing picks the nearest float, which can lose precision; KeyIsExact reports when it
    // does.
    const auto single = static_cast<float>(value);
    int32_t bits = 0;
    std::memcpy(&bits, &single, sizeof(bits));
    return QVariant(static_cast<int>(OrderedBits(bits)));
}

double ValueOfKey(const QVariant& key) {
    if (key.isNull()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // OrderedBits is its own inverse, so applying it again restores the float's bits.
    const int32_t bits = OrderedBits(static_cast<int32_t>(key.toLongLong()));
    float single = 0;
    std::memcpy(&single, &bits, sizeof(single));
    return static_cast<double>(single);
}

bool KeyIsExact(double value) {
    // A value is exact when rounding it to float and widening it back gives the same double.
    return std::isnan(value) || static_cast<double>(static_cast<float>(value)) == value;
}

QVariant ExactValuesText(const RowValues& values) {
    bool exact = true;
    for (double value : values) {
        exact = exact && KeyIsExact(value);
    }
    // When every key is exact, the text stays NULL.
    if (exact) {
        return QVariant(QMetaType::fromType<QString>());
    }
    QStringList parts;
    for (double value : values) {
        std::array<char, 64> buffer{};
        // Shortest text that reads back as the same double.
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        parts << QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<RowValues> ParseExactValues(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '));
    RowValues values{};
    if (parts.size() != static_cast<qsizetype>(values.size())) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QByteArray bytes = parts[static_cast<qsizetype>(i)].toLatin1();
        const auto result =
            std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), values[i]);
        // The whole token must parse, so "1.5x" is rejected, as is any text that is not exactly
        // five tokens.
        if (result.ec != std::errc() || result.ptr != bytes.constData() + bytes.size()) {
            return std::nullopt;
        }
    }
    return values;
}

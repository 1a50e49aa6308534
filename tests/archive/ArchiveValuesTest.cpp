// The value keys: lossless for single floats, ordered as the values are, and the exact text
// of values that are not single floats.

#include "archive/ArchiveValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Each value in the ascending list, from negative infinity through both zeros and the denormals to
// positive infinity, must have an exact key that turns back into the same double with the same
// sign bit. Each key must also be strictly greater than the one before, so -0.0 and 0.0 get
// distinct keys in that order, and every key fits in 32 bits.
TEST(ArchiveValues, SingleFloatsRoundTripAndKeysOrderAsTheValues) {
    using F = std::numeric_limits<float>;
    const std::vector<double> ascending = {
        -F::infinity(), -F::max(),  -1234.5678f,     -2.5,         -F::min(), -F::denorm_min(),
        -0.0,           0.0,        F::denorm_min(), F::min(),     1e-3f,     1.0,
        2.96f,          1234.5678f, F::max(),        F::infinity()};
    qint64 previous = std::numeric_limits<qint64>::min();
    for (double value : ascending) {
        EXPECT_TRUE(KeyIsExact(value)) << value;
        const QVariant key = FloatKey(value);
        ASSERT_FALSE(key.isNull()) << value;
        const double back = ValueOfKey(key);
        EXPECT_EQ(back, value);
        EXPECT_EQ(std::signbit(back), std::signbit(value)) << value;
        EXPECT_GT(key.toLongLong(), previous) << value;
        EXPECT_GE(key.toLongLong(), std::numeric_limits<int32_t>::min());
        EXPECT_LE(key.toLongLong(), std::numeric_limits<int32_t>::max());
        previous = key.toLongLong();
    }
    // NaN has no key, so FloatKey gives a null variant, and a null key reads back as NaN.
    EXPECT_TRUE(FloatKey(std::nan("")).isNull());
    EXPECT_TRUE(std::isnan(ValueOfKey(QVariant(QMetaType::fromType<int>()))));
}

TEST(ArchiveValues, ValuesThatAreNotSingleFloatsKeepTheirExactText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // All five values here are single floats, NaN and 0 included, so no exact text is needed and
    // the result is null.
    EXPECT_TRUE(ExactValuesText({1.5, 2.96f, nan, -12.5f, 0}).isNull());

    for (const RowValues& values :
         {RowValues{0.0125, 1.5, nan, 2.96, -12.345}, RowValues{1e300, -1e-320, 0.1, 3, 4},
          RowValues{1234.5678f * 0.9, 1, 2, 3, -0.1}}) {
        // Each first value (0.0125, 1e300, or a float product taken in double) has no exact
        // single-float key, so these rows need the text.
        EXPECT_FALSE(KeyIsExact(values[0]));
        const QVariant text = ExactValuesText(values);
        ASSERT_FALSE(text.isNull());
        const std::optional<RowValues> back = ParseExactValues(text.toString());
        ASSERT_TRUE(back) << text.toString().toStdString();
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::isnan(values[i])) {
                EXPECT_TRUE(std::isnan((*back)[i]));
            } else {
                EXPECT_EQ((*back)[i], values[i]) << text.toString().toStdString();
            }
        }
    }
    // The text must hold exactly five numbers and nothing else, so an empty string, four or six
    // numbers, a non-number and trailing letters are each refused.
    for (const char* bad : {"", "1 2 3 4", "1 2 3 4 5 6", "1 2 x 4 5", "1 2 3 4 5x"}) {
        EXPECT_FALSE(ParseExactValues(QString::fromLatin1(bad))) << bad;
    }
}

}  // namespace

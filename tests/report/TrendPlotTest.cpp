// The trend chart's scales and series: round value ticks, calendar time ticks, ρ for
// resistivity runs, Zx and Rx for the others.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/TrendPlot.h"
#include "tests/report/ReportTestSupport.h"

namespace {

// One scale check: the data range and tick cap passed to RoundTicks, then the exact tick values
// and their printed texts, compared index for index.
struct TickCase {
    double low, high;
    int maxTicks;
    std::vector<double> ticks;
    std::vector<const char*> texts;
};

class RoundTicksTest : public ::testing::TestWithParam<TickCase> {};

// Each text is printed with the single decimals count that RoundTicks reports for the whole scale,
// so a step of 0.5 prints 1 as "1.0" and a step of 0.05 prints 0.1 as "0.10".
TEST_P(RoundTicksTest, StepsAreOneTwoTwoAndAHalfOrFiveTimesAPowerOfTen) {
    const TickCase& c = GetParam();
    const ValueTicks ticks = RoundTicks(c.low, c.high, c.maxTicks);
    // ASSERT rather than EXPECT, so the loop below never indexes past the shorter of the two
    // vectors.
    ASSERT_EQ(ticks.values.size(), c.ticks.size());
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
        EXPECT_DOUBLE_EQ(ticks.values[i], c.ticks[i]) << i;
        EXPECT_EQ(TickText(ticks.values[i], ticks.decimals), QString::fromUtf8(c.texts[i])) << i;
    }
}

// The end ticks may lie outside the data: 0.5007..2.003 is widened to 0.5..2.5. The tick count
// stays within maxTicks in every case. For 0..10 with at most 5 ticks, a step of 2 would need six
// ticks (0, 2, …, 10), so 2.5 is taken instead. For 1180..3020 with at most 7 ticks, a step of 500
// gives the six ticks 1000..3500.
INSTANTIATE_TEST_SUITE_P(
    Scales, RoundTicksTest,
    ::testing::Values(
        // What the archive window showed as 0.5007, 1.001, 1.502, 2.003.
        TickCase{0.5007, 2.003, 5, {0.5, 1.0, 1.5, 2.0, 2.5}, {"0.5", "1.0", "1.5", "2.0", "2.5"}},
        TickCase{
            0, 2.003, 7, {0, 0.5, 1.0, 1.5, 2.0, 2.5}, {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5"}},
        TickCase{0.378,
                 0.390,
                 7,
                 {0.378, 0.380, 0.382, 0.384, 0.386, 0.388, 0.390},
                 {"0.378", "0.380", "0.382", "0.384", "0.386", "0.388", "0.390"}},
        TickCase{0,
                 0.25,
                 6,
                 {0, 0.05, 0.1, 0.15, 0.2, 0.25},
                 {"0.00", "0.05", "0.10", "0.15", "0.20", "0.25"}},
        TickCase{0, 10, 5, {0, 2.5, 5, 7.5, 10}, {"0.0", "2.5", "5.0", "7.5", "10.0"}},
        TickCase{1180,
                 3020,
                 7,
                 {1000, 1500, 2000, 2500, 3000, 3500},
                 {"1000", "1500", "2000", "2500", "3000", "3500"}},
        TickCase{-12.3, 4.1, 5, {-15, -10, -5, 0, 5}, {"-15", "-10", "-5", "0", "5"}}));

// A zero-width range still gets at least two ticks, one on each side of the value and within the
// cap. A NaN or infinite bound yields no ticks at all.
TEST(RoundTicks, OneValueGetsARangeAroundItAndBadInputNoTicks) {
    const ValueTicks one = RoundTicks(5, 5, 6);
    ASSERT_GE(one.values.size(), 2u);
    EXPECT_LT(one.values.front(), 5);
    EXPECT_GT(one.values.back(), 5);
    EXPECT_LE(one.values.size(), 6u);
    EXPECT_TRUE(RoundTicks(std::nan(""), 1, 6).values.empty());
    EXPECT_TRUE(RoundTicks(0, std::numeric_limits<double>::infinity(), 6).values.empty());
}

// The step and label format depend on the span between the two millisecond timestamps, with a cap
// of 8 ticks. Ticks sit on calendar boundaries inside the span, so 1 March 00:00 is left out
// because it falls before the 10:00 start.
TEST(CalendarTicks, StepAndFormatFollowTheSpan) {
    const qint64 start = At(1).toMSecsSinceEpoch();  // 2025-03-01 10:00 UTC
    const TimeTicks hours = CalendarTicks(start, At(1, 22).toMSecsSinceEpoch(), 8);
    EXPECT_EQ(hours.format, QStringLiteral("MM-dd HH:mm"));
    ASSERT_EQ(hours.values.size(), 7u);  // every two hours: 10:00 ... 22:00
    EXPECT_EQ(hours.values.front(), At(1, 10).toMSecsSinceEpoch());
    EXPECT_EQ(hours.values.back(), At(1, 22).toMSecsSinceEpoch());

    // Nineteen days gives weekly ticks on 6, 13 and 20 March; the 20th at 00:00 still falls before
    // the 10:00 end.
    const TimeTicks days = CalendarTicks(start, At(20).toMSecsSinceEpoch(), 8);
    EXPECT_EQ(days.format, QStringLiteral("yyyy-MM-dd"));
    ASSERT_EQ(days.values.size(), 3u);  // every seven days from the epoch's Thursday
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(days.values[0], Qt::UTC).date(), QDate(2025, 3, 6));

    const qint64 years = QDateTime(QDate(2031, 6, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const TimeTicks yearly = CalendarTicks(start, years, 8);
    EXPECT_EQ(yearly.format, QStringLiteral("yyyy"));
    ASSERT_EQ(yearly.values.size(), 6u);  // 2026 ... 2031
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(yearly.values[0], Qt::UTC).date(), QDate(2026, 1, 1));

    // Five months from 1 March 10:00 puts the month starts April to August inside the span, but
    // not March 1 itself.
    const TimeTicks monthly = CalendarTicks(start, At(1).addMonths(5).toMSecsSinceEpoch(), 8);
    EXPECT_EQ(monthly.format, QStringLiteral("yyyy-MM"));
    ASSERT_EQ(monthly.values.size(), 5u);  // April to August
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(monthly.values[0], Qt::UTC).date(), QDate(2025, 4, 1));
}

// Points come out sorted by time, not in input order: the run at day 2 is given first, yet the ρ
// points read 120 and then 130.
TEST(TrendOf, ResistivityAsρInΩmOtherRunsAsZxAndRxInTimeOrder) {
    const TrendData rho = TrendOf({Resistivity(At(2), 130), Resistivity(At(1), 120)}, "t");
    EXPECT_EQ(rho.valueTitle, QStringLiteral("电阻率 (Ωm)"));
    ASSERT_EQ(rho.series.size(), 1u);
    EXPECT_EQ(rho.series[0].name, QStringLiteral("ρ (Ωm)"));
    ASSERT_EQ(rho.series[0].points.size(), 2u);
    EXPECT_EQ(rho.series[0].points[0].y(), 120);
    EXPECT_EQ(rho.series[0].points[1].y(), 130);

    ArchiveEntry broken = Impedance(At(3), std::nan(""));
    ArchiveEntry undated = Impedance(QDateTime(), 0.7);
    // With impedance runs in the list, the chart plots Zx and Rx instead. The resistivity run, the
    // NaN Zx entry and the entry with a null QDateTime are all left out, so only the day-1 and
    // day-2 impedance runs remain.
    const TrendData z = TrendOf(
        {Impedance(At(2), 0.6), Resistivity(At(1), 120), broken, undated, Impedance(At(1), 0.5)},
        "t");
    EXPECT_EQ(z.valueTitle, QStringLiteral("阻抗 (Ω)"));
    ASSERT_EQ(z.series.size(), 2u);
    EXPECT_EQ(z.series[0].name, QStringLiteral("Zx (Ω)"));
    EXPECT_EQ(z.series[1].name, QStringLiteral("Rx (Ω)"));
    EXPECT_EQ(z.PointCount(), 2);
    EXPECT_EQ(z.series[0].points[0].y(), 0.5);
    // Rx is 0.9 × Zx, as set by the Impedance helper, so the day-2 point is 0.54.
    EXPECT_EQ(z.series[1].points[1].y(), 0.6 * 0.9);
    // The x coordinate is the run time in milliseconds since the epoch, held as a double.
    EXPECT_EQ(z.series[0].points[0].x(), static_cast<double>(At(1).toMSecsSinceEpoch()));
}

}  // namespace

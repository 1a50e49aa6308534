/*
 * Builds and paints a time-trend chart of archived measurements. TrendOf sorts the entries by time
 * and turns them into either one resistivity series or paired Zx and Rx series, with x in
 * milliseconds since the epoch. DrawTrend finds the ranges of all the points, takes round value
 * ticks from RoundTicks and calendar ticks from CalendarTicks, and paints the title, legend, grid,
 * axes and series into the given rectangle. Series take their styles by index from a table of
 * three, and all times are labelled in UTC.
 */
#include "report/TrendPlot.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cmath>

// This is the first series' length, which matches every series TrendOf builds because Zx and Rx
// points are always added together.
int TrendData::PointCount() const {
    return series.empty() ? 0 : static_cast<int>(series.front().points.size());
}

TrendData TrendOf(const std::vector<ArchiveEntry>& entries, const QString& title) {
    // Pointers are sorted instead of copies; stable_sort keeps entries with equal times in their
    // input order.
    std::vector<const ArchiveEntry*> sorted;
    sorted.reserve(entries.size());
    for (const ArchiveEntry& e : entries) {
        sorted.push_back(&e);
    }
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const ArchiveEntry* a, const ArchiveEntry* b) { return a->measuredAt < b->measuredAt; });
    // The chart shows resistivity only when every entry is a resistivity one; a mixed or empty
    // list gets the two impedance series, and entries of the other kind are skipped below.
    const bool resistivity =
        !entries.empty() && std::all_of(entries.begin(), entries.end(),
                                        [](const ArchiveEntry& e) { return e.IsResistivity(); });

    TrendData data;
    data.title = title;
    if (resistivity) {
        data.valueTitle = QCoreApplication::translate("TrendPlot", "电阻率 (Ωm)");
        data.series = {{QCoreApplication::translate("TrendPlot", "ρ (Ωm)"), {}}};
    } else {
        data.valueTitle = QCoreApplication::translate("TrendPlot", "阻抗 (Ω)");
        data.series = {{QCoreApplication::translate("TrendPlot", "Zx (Ω)"), {}},
                       {QCoreApplication::translate("TrendPlot", "Rx (Ω)"), {}}};
    }
    for (const ArchiveEntry* e : sorted) {
        // Entries without a valid time are dropped, as are those of the kind not being charted.
        if (!e->measuredAt.isValid() || e->IsResistivity() != resistivity) {
            continue;
        }
        const auto x = static_cast<double>(e->measuredAt.toMSecsSinceEpoch());
        if (resistivity) {
            if (e->rhoOhmMetres && std::isfinite(*e->rhoOhmMetres)) {
                data.series[0].points.emplace_back(x, *e->rhoOhmMetres);
            }
        } else if (std::isfinite(e->zxOhms) && std::isfinite(e->rxOhms)) {
            data.series[0].points.emplace_back(x, e->zxOhms);
            data.series[1].points.emplace_back(x, e->rxOhms);
        }
    }
    return data;
}

// Returns ticks at multiples of a round step (1, 2, 2.5 or 5 times a power of ten) that cover low
// to high in at most maxTicks values. For low 0, high 13 and maxTicks 7: raw is about 2.17 and
// magnitude is 1; step 1 needs 14 ticks and step 2 needs 0..14, which is 8; step 2.5 gives 0..15,
// which is 7 ticks, so 2.5 is taken with 1 decimal.
ValueTicks RoundTicks(double low, double high, int maxTicks) {
    ValueTicks ticks;
    // Non-finite bounds, or room for fewer than two ticks, give no values; DrawTrend treats fewer
    // than two values as no axis.
    if (!std::isfinite(low) || !std::isfinite(high) || maxTicks < 2) {
        return ticks;
    }
    if (high < low) {
        std::swap(low, high);
    }
    // A zero-width range is widened by 10% of its value, or by 1 around zero, so that log10 below
    // never sees zero.
    if (high == low) {
        const double pad = low == 0 ? 1.0 : std::abs(low) * 0.1;
        low -= pad;
        high += pad;
    }
    const double raw = (high - low) / (maxTicks - 1);
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 0;
    int decimals = 0;
    // The first round step whose ticks fit; a step that leaves the range one tick too many
    // takes the next.
    for (int attempt = 0; attempt < 8 && step == 0; ++attempt) {
        for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
            const double s = factor * magnitude;
            // The 1e-9 nudges stop a bound that lies on a multiple, apart from rounding error,
            // from adding one extra tick.
            const double first = std::floor(low / s + 1e-9) * s;
            const double last = std::ceil(high / s - 1e-9) * s;
            if (std::llround((last - first) / s) + 1 <= maxTicks) {
                step = s;
                // Decimals follow the step's power of ten, and 2.5 needs one more: step 0.25 has
                // exponent -1 and so gets 2 decimals.
                const int exponent = static_cast<int>(std::lround(std::log10(magnitude)));
                decimals = std::max(0, -exponent + (factor == 2.5 ? 1 : 0));
                break;
            }
        }
        // When no factor fits at this power of ten, the next tries ten times larger, for at most
        // eight powers in all.
        magnitude *= 10;
    }
    if (step == 0) {
        return ticks;
    }
    const long long first = std::llround(std::floor(low / step + 1e-9));
    const long long last = std::llround(std::ceil(high / step - 1e-9));
    for (long long n = first; n <= last; ++n) {
        // n * step rather than a running sum: no error builds up along the axis.
        double v = static_cast<double>(n) * step;
        if (std::abs(v) < step * 1e-9) {
            v = 0;
        }
        ticks.values.push_back(v);
    }
    ticks.decimals = decimals;
    return ticks;
}

// Uses fixed-point with the axis' decimals, so every label on an axis shows the same number of
// digits.
QString TickText(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

QDateTime Utc(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

}  // namespace

// Returns at most maxTicks tick times from lowMs to highMs, plus a label format. Fixed steps are
// tried smallest first and the first that fits wins. Past two weeks it counts whole UTC months and
// takes the first step of 1 to 600 months that fits.
TimeTicks CalendarTicks(qint64 lowMs, qint64 highMs, int maxTicks) {
    TimeTicks ticks;
    // A reversed range or no room gives no ticks and an empty format.
    if (highMs < lowMs || maxTicks < 1) {
        return ticks;
    }
    // Fixed steps up to weeks; months and years counted on the calendar.
    constexpr std::array<qint64, 14> kFixed = {
        kMinute,   5 * kMinute, 15 * kMinute, 30 * kMinute, kHour,    2 * kHour, 3 * kHour,
        6 * kHour, 12 * kHour,  kDay,         2 * kDay,     7 * kDay, 14 * kDay, 0};
    for (const qint64 step : kFixed) {
        if (step == 0) {
            break;
        }
        const qint64 first = (lowMs + step - 1) / step * step;  // lowMs is never negative here
        if ((highMs - first) / step + 1 <= maxTicks) {
            for (qint64 t = first; t <= highMs; t += step) {
                ticks.values.push_back(t);
            }
            // Steps under a day label the time of day; day and week steps label the date only.
            ticks.format =
                step < kDay ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("yyyy-MM-dd");
            return ticks;
        }
    }
    const QDate low = Utc(lowMs).date();
    const QDate high = Utc(highMs).date();
    // Counts the months spanned with both ends included: month 11 of one year to month 2 of the
    // next is 12 + 2 - 11 + 1 = 4.
    const int months = (high.year() - low.year()) * 12 + high.month() - low.month() + 1;
    for (const int step : {1, 2, 3, 6, 12, 24, 60, 120, 240, 600}) {
        // A step fits when the months it spans leave at most maxTicks ticks; if even 600 months is
        // too fine, no ticks are returned.
        if (months / step + 1 > maxTicks) {
            continue;
        }
        // The first of a month the step divides (January for yearly steps) at or after low.
        QDate d(low.year(), 1, 1);
        // Walks month by month from January of low's year until it reaches lowMs and a month index
        // (year*12 + month-1) that the step divides; for steps of 12 or more that is always a
        // January.
        while (QDateTime(d, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() < lowMs ||
               ((d.year() * 12 + d.month() - 1) % step) != 0) {
            d = d.addMonths(1);
        }
        // Adding months to the first of a month stays on the first, so each tick is a month start
        // at UTC midnight.
        for (; QDateTime(d, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() <= highMs;
             d = d.addMonths(step)) {
            ticks.values.push_back(QDateTime(d, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
        }
        ticks.format = step < 12 ? QStringLiteral("yyyy-MM") : QStringLiteral("yyyy");
        return ticks;
    }
    return ticks;
}

namespace {

// Describes how one series is drawn: its colour, line pattern and marker, with the marker size
// scaled by the chart's line width.
struct SeriesStyle {
    QColor colour;
    Qt::PenStyle line;
    enum Marker { Disc, Square, Triangle } marker;
    bool hollow;
    double size;  // marker size in line widths
};

// Zx a solid blue line with discs; Rx drawn over it dashed in red with larger hollow squares,
// so that where the two coincide the disc shows inside the square.
const std::array<SeriesStyle, 3> kStyles = {{
    {QColor(0x1f, 0x5f, 0xbf), Qt::SolidLine, SeriesStyle::Disc, false, 3.5},
    {QColor(0xd9, 0x48, 0x0f), Qt::DashLine, SeriesStyle::Square, true, 6.0},
    {QColor(0x2b, 0x8a, 0x3e), Qt::DotLine, SeriesStyle::Triangle, false, 4.5},
}};

// r is half the marker size: a disc of size 3.5 at line width 2 has radius 3.5. The painter's
// current pen and brush decide the outline and the fill.
void DrawMarker(QPainter& painter, const QPointF& at, const SeriesStyle& style, double lineWidth) {
    const double r = style.size * lineWidth / 2;
    switch (style.marker) {
        case SeriesStyle::Disc:
            painter.drawEllipse(at, r, r);
            break;
        case SeriesStyle::Square:
            painter.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
            break;
        case SeriesStyle::Triangle: {
            const QPointF corners[] = {
                {at.x(), at.y() - r}, {at.x() + r, at.y() + r}, {at.x() - r, at.y() + r}};
            painter.drawPolygon(corners, 3);
            break;
        }
    }
}

}  // namespace

// Paints within rect in the device's units, sizing everything from the font height (em), and
// undoes its painter state on every return. It stops after the title and legend when there are no
// points, fewer than two value ticks, or a plot box smaller than 4 em by 3 em.
void DrawTrend(QPainter& painter, const QRectF& rect, const TrendData& data, const QFont& font) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect);
    painter.fillRect(rect, Qt::white);
    painter.setFont(font);
    // Metrics are taken for the painter's device, so em is measured in that device's units.
    const QFontMetricsF metrics(font, painter.device());
    const double em = metrics.height();
    // The line width is a twelfth of em, but never under one unit.
    const double lineWidth = std::max(1.0, em / 12);
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPointSizeF(font.pointSizeF() * 1.2);
    const QFontMetricsF titleMetrics(titleFont, painter.device());

    // Title, and the legend on the line below it.
    double top = rect.top() + em * 0.4;
    painter.setPen(Qt::black);
    painter.setFont(titleFont);
    painter.drawText(QRectF(rect.left(), top, rect.width(), titleMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, data.title);
    top += titleMetrics.height() + em * 0.2;
    painter.setFont(font);
    // Each legend entry takes 2.5 em for its sample line and marker, then the name, then 1 em of
    // gap; the total width centres the row.
    double legendWidth = 0;
    for (const TrendSeries& s : data.series) {
        legendWidth += em * 2.5 + metrics.horizontalAdvance(s.name) + em;
    }
    double x = rect.center().x() - legendWidth / 2;
    for (std::size_t i = 0; i < data.series.size(); ++i) {
        // Styles are chosen by index, wrapping after the third series.
        const SeriesStyle& style = kStyles[i % kStyles.size()];
        const double y = top + em / 2;
        painter.setPen(QPen(style.colour, lineWidth * 1.5, style.line));
        painter.drawLine(QPointF(x, y), QPointF(x + em * 2, y));
        painter.setPen(QPen(style.colour, lineWidth));
        painter.setBrush(style.hollow ? QBrush(Qt::NoBrush) : QBrush(style.colour));
        DrawMarker(painter, QPointF(x + em, y), style, lineWidth);
        painter.setPen(Qt::black);
        // Lowering the baseline by half of ascent minus descent centres the text on the sample
        // line.
        painter.drawText(QPointF(x + em * 2.5, y + metrics.ascent() / 2 - metrics.descent() / 2),
                         data.series[i].name);
        x += em * 2.5 + metrics.horizontalAdvance(data.series[i].name) + em;
    }
    top += em * 1.4;

    // The ranges of the points.
    double low = 0;
    double high = 0;
    qint64 first = 0;
    qint64 last = 0;
    bool any = false;
    for (const TrendSeries& s : data.series) {
        for (const QPointF& p : s.points) {
            // x holds milliseconds since the epoch from TrendOf and is truncated back to an
            // integer for the time range.
            const auto t = static_cast<qint64>(p.x());
            if (!any) {
                low = high = p.y();
                first = last = t;
                any = true;
            }
            low = std::min(low, p.y());
            high = std::max(high, p.y());
            first = std::min(first, t);
            last = std::max(last, t);
        }
    }
    if (!any) {
        painter.setPen(Qt::darkGray);
        painter.drawText(QRectF(rect.left(), top, rect.width(), rect.bottom() - top),
                         Qt::AlignCenter,
                         QCoreApplication::translate("TrendPlot", "没有可以画出的测量"));
        painter.restore();
        return;
    }
    // A little room above and below; values that are never negative keep the axis at zero.
    const double margin = high > low ? (high - low) * 0.08 : std::max(std::abs(high) * 0.1, 1.0);
    const double yLow = low >= 0 && low - margin < 0 ? 0 : low - margin;
    const ValueTicks yTicks = RoundTicks(yLow, high + margin, 7);
    if (yTicks.values.size() < 2) {
        painter.restore();
        return;
    }
    // A single day still gets an axis that spans a day either side.
    const qint64 pad = last > first ? std::max<qint64>((last - first) / 30, kMinute) : kDay;
    // The low end is clamped at zero because CalendarTicks rounds up by integer division that
    // needs a non-negative start.
    const qint64 xLow = std::max<qint64>(0, first - pad);
    const qint64 xHigh = last + pad;

    // The plot's box: room on the left for the tick texts and the rotated axis title, below
    // for the date texts and the axis title.
    double tickWidth = 0;
    for (const double v : yTicks.values) {
        tickWidth = std::max(tickWidth, metrics.horizontalAdvance(TickText(v, yTicks.decimals)));
    }
    // The left edge leaves 1.6 em for the rotated title, then the widest tick text, then a 0.4 em
    // gap; the bottom leaves 2.8 em for the date labels and the axis title.
    QRectF box(QPointF(rect.left() + em * 1.6 + tickWidth + em * 0.4, top + em * 0.5), QSizeF());
    box.setRight(rect.right() - em * 1.2);
    box.setBottom(rect.bottom() - em * 2.8);
    if (box.width() < em * 4 || box.height() < em * 3) {
        painter.restore();
        return;
    }
    // The value axis runs from the first tick to the last, which RoundTicks makes cover yLow to
    // high plus the margin.
    const double yMin = yTicks.values.front();
    const double yMax = yTicks.values.back();
    auto toX = [&](double t) {
        return box.left() +
               (t - static_cast<double>(xLow)) / static_cast<double>(xHigh - xLow) * box.width();
    };
    // Device y grows downward, so larger values map nearer box.top().
    auto toY = [&](double v) { return box.bottom() - (v - yMin) / (yMax - yMin) * box.height(); };

    // Grid and value axis.
    const QColor grid(0xdd, 0xdd, 0xdd);
    for (const double v : yTicks.values) {
        const double y = toY(v);
        painter.setPen(QPen(grid, lineWidth * 0.7));
        painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(box.left() - em * 0.4 - tickWidth, y - em / 2, tickWidth, em),
                         Qt::AlignRight | Qt::AlignVCenter, TickText(v, yTicks.decimals));
    }
    const double dateWidth = metrics.horizontalAdvance(QStringLiteral("0000-00-00 "));
    const TimeTicks xTicks =
        CalendarTicks(xLow, xHigh, std::max(2, static_cast<int>(box.width() / (dateWidth * 1.3))));
    for (const qint64 t : xTicks.values) {
        const double xt = toX(static_cast<double>(t));
        painter.setPen(QPen(grid, lineWidth * 0.7));
        painter.drawLine(QPointF(xt, box.top()), QPointF(xt, box.bottom()));
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(xt, box.bottom()), QPointF(xt, box.bottom() + em * 0.25));
        painter.drawText(QRectF(xt - dateWidth, box.bottom() + em * 0.3, dateWidth * 2, em),
                         Qt::AlignHCenter | Qt::AlignTop, Utc(t).toString(xTicks.format));
    }
    painter.setPen(QPen(Qt::black, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.drawText(QRectF(box.left(), box.bottom() + em * 1.4, box.width(), em * 1.2),
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     QCoreApplication::translate("TrendPlot", "测量日期"));
    painter.save();
    // The painter is rotated by -90 degrees about a point on the left edge, so the value title
    // reads bottom to top, centred on the box's height.
    painter.translate(rect.left() + em * 0.2, box.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-box.height() / 2, 0, box.height(), em * 1.2),
                     Qt::AlignHCenter | Qt::AlignVCenter, data.valueTitle);
    painter.restore();

    // The series, first to last.
    painter.setClipRect(box.adjusted(-em, -em, em, em));
    for (std::size_t i = 0; i < data.series.size(); ++i) {
        const SeriesStyle& style = kStyles[i % kStyles.size()];
        std::vector<QPointF> points;
        points.reserve(data.series[i].points.size());
        for (const QPointF& p : data.series[i].points) {
            points.emplace_back(toX(p.x()), toY(p.y()));
        }
        painter.setPen(
            QPen(style.colour, lineWidth * 1.5, style.line, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // A single point gets no line, only its marker.
        if (points.size() > 1) {
            painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
        // Markers where they stand apart; a dense series is its line.
        if (static_cast<double>(points.size()) * style.size * lineWidth * 1.5 > box.width()) {
            continue;
        }
        painter.setPen(QPen(style.colour, lineWidth));
        painter.setBrush(style.hollow ? QBrush(Qt::NoBrush) : QBrush(style.colour));
        for (const QPointF& p : points) {
            DrawMarker(painter, p, style, lineWidth);
        }
    }
    // Undoes the first save, including the clip and the antialiasing hint.
    painter.restore();
}

#pragma once
// The trend of measurements over time as a chart drawn with QPainter on any paint device: the
// archive window's 趋势图 on screen and in SVG, and the report's chart as vector graphics in
// the PDF. No widgets. Impedance runs are drawn as Zx and Rx in Ω, resistivity runs as ρ in
// Ωm; the value axis has round steps (0.5, 1.0, 1.5 ...) and the time axis calendar steps.

#include <QDateTime>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

#include "archive/ArchiveEntry.h"

class QPainter;

struct TrendSeries {
    QString name;  // "Zx (Ω)", "Rx (Ω)", "ρ (Ωm)"
    // x: the instrument's date as milliseconds since the epoch (UTC, see ArchiveEntry), y: the
    // value; in time order.
    std::vector<QPointF> points;
};

struct TrendData {
    QString title;
    QString valueTitle;  // "阻抗 (Ω)" or "电阻率 (Ωm)"
    std::vector<TrendSeries> series;

    // Measurements drawn (the points of one series).
    int PointCount() const;
};

// The trend of entries in time order, whatever their order given: ρ when every entry is a
// resistivity run, otherwise Zx and Rx of the entries that are not. An entry without a valid
// date or with a value that is not finite is left out.
TrendData TrendOf(const std::vector<ArchiveEntry>& entries, const QString& title);

// Round ticks covering [low, high]: a step of 1, 2, 2.5 or 5 times a power of ten giving at
// most maxTicks ticks, the first and last tick multiples of it enclosing the range.
struct ValueTicks {
    std::vector<double> values;
    int decimals = 0;  // decimals every tick needs to be shown exactly (0.5 and 1.0 need one)
};
ValueTicks RoundTicks(double low, double high, int maxTicks);
// A tick's text with the decimals of its axis ("1.0", "2.5", "1000"), locale-independent.
QString TickText(double value, int decimals);

// Calendar ticks covering [lowMs, highMs] (UTC milliseconds): a step of minutes, hours, days,
// months or years, at most maxTicks ticks inside the range, with the date format that step
// needs ("MM-dd HH:mm", "yyyy-MM-dd", "yyyy-MM", "yyyy").
struct TimeTicks {
    std::vector<qint64> values;
    QString format;
};
TimeTicks CalendarTicks(qint64 lowMs, qint64 highMs, int maxTicks);

// Draws data into rect with font (its point size as on the device): title, legend, axes with
// their titles, grid and series (each with its own colour, line and marker, later series drawn
// over earlier ones without hiding them).
void DrawTrend(QPainter& painter, const QRectF& rect, const TrendData& data, const QFont& font);

#include "platform/DialogUnits.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {
// value * base * scale / divisor, rounded half away from zero.
int MapUnits(int value, int base, double scale, int divisor) {
    return static_cast<int>(std::lround(static_cast<double>(value) * base * scale / divisor));
}
}  // namespace

QFont SongFont(double pointSize) {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("AR PL UMing"), QStringLiteral("Noto Serif CJK SC")});
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(pointSize);
    return font;
}

namespace {
// The Song font, or where its face draws Latin letters as thin typewriter glyphs (the AR PL
// faces), the first of families that is installed, at the same size.
QFont WithMatchingLatin(double pointSize, std::initializer_list<QString> families) {
    QFont font = SongFont(pointSize);
    if (!QFontInfo(font).family().startsWith(QStringLiteral("AR PL"))) {
        return font;
    }
    for (const QString& family : families) {
        if (QFontDatabase::hasFamily(family)) {
            QStringList fallbacks = font.families();
            fallbacks.prepend(family);
            font.setFamilies(fallbacks);
            return font;
        }
    }
    return font;
}
}  // namespace

QFont TextFont(double pointSize) {
    return WithMatchingLatin(
        pointSize, {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
}

QFont FixedPitchTextFont(double pointSize) {
    return WithMatchingLatin(pointSize, {QStringLiteral("Noto Sans Mono CJK SC")});
}

CDialogUnits::CDialogUnits(const QFont& font, double dScale) : m_dScale(dScale) {
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded: the figure dialog layouts are
    // measured against.
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nBaseX = (width / 26 + 1) / 2;
    m_nBaseX = std::max(1, m_nBaseX);
    m_nBaseY = std::max(1, metrics.height());
}

CDialogUnits::CDialogUnits(int nBaseX, int nBaseY, double dScale)
    : m_nBaseX(std::max(1, nBaseX)), m_nBaseY(std::max(1, nBaseY)), m_dScale(dScale) {}

int CDialogUnits::MapX(int x) const {
    return MapUnits(x, m_nBaseX, m_dScale, 4);
}

int CDialogUnits::MapY(int y) const {
    return MapUnits(y, m_nBaseY, m_dScale, 8);
}

QRect CDialogUnits::MapRect(int x, int y, int w, int h) const {
    return {MapX(x), MapY(y), MapX(w), MapY(h)};
}

QSize CDialogUnits::MapSize(int w, int h) const {
    return {MapX(w), MapY(h)};
}

void CDialogUnits::Place(QWidget* widget, int x, int y, int w, int h) const {
    widget->setGeometry(MapRect(x, y, w, h));
}

QString GroupBoxStyle(double dScale) {
    return QStringLiteral(
               "QGroupBox { border: 1px solid palette(mid); margin-top: 0.5em; }"
               "QGroupBox::title { subcontrol-origin: margin; left: %1px; padding: 0 %2px; }")
        .arg(std::lround(7 * dScale))
        .arg(std::lround(2 * dScale));
}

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

namespace {
// The Song faces, in the order they are looked for; when fontconfig offers none of them, an
// installed face that draws Chinese itself goes first. fontconfig's choice for a missing
// family is otherwise a Latin face (DejaVu Serif, say) whose letters are far wider than a Song
// face's, with the Chinese drawn from a fallback face: layouts measured in it outgrow the
// screen. Chosen once: the faces installed do not change while the program runs.
QStringList SongFamilies() {
    QStringList families = {QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                            QStringLiteral("AR PL UMing"), QStringLiteral("Noto Serif CJK SC")};
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::Serif);
    const QString chosen = QFontInfo(font).family();
    if (QFontDatabase::writingSystems(chosen).contains(QFontDatabase::SimplifiedChinese)) {
        return families;
    }
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
        if (!QFontDatabase::isPrivateFamily(family)) {
            families.prepend(family);
            break;
        }
    }
    return families;
}
}  // namespace

QFont SongFont(double pointSize) {
    static const QStringList families = SongFamilies();
    QFont font;
    font.setFamilies(families);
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

namespace {
// Whether the Latin letters and digits of font are each half as wide as a Chinese character.
bool HasHalfWidthLatin(const QFont& font) {
    const QFontMetrics metrics(font);
    const int nHan = metrics.horizontalAdvance(QChar(0x4e2d));  // 中
    for (const char ch : {'W', 'M', 'm', 'i', '1', '0'}) {
        if (2 * metrics.horizontalAdvance(QString(8, QLatin1Char(ch))) != 8 * nHan) {
            return false;
        }
    }
    return nHan > 0;
}
}  // namespace

QFont FixedPitchTextFont(double pointSize) {
    const QString mono = QStringLiteral("Noto Sans Mono CJK SC");
    QFont font = WithMatchingLatin(pointSize, {mono});
    if (HasHalfWidthLatin(font)) {
        return font;
    }
    // A CJK face with proportional Latin letters (Noto Serif CJK, a fallback face): Noto Sans
    // Mono CJK, else the system's fixed-pitch face for the letters before the CJK face.
    QStringList families = font.families();
    families.prepend(QFontDatabase::hasFamily(mono)
                         ? mono
                         : QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
    font.setFamilies(families);
    return font;
}

CDialogUnits::CDialogUnits(const QFont& font, double dScale) : m_dScale(dScale) {
    const QFontMetrics metrics(font);
    // The layouts were drawn in a Song face, whose Latin letters are half as wide as its
    // Chinese characters and whose line is as high as a character is wide. Measured by its
    // Chinese character, any CJK face gives them the size they were drawn at; the Latin
    // letters and the line height of other faces (Noto CJK, Droid Sans Fallback: wider
    // letters, taller lines) would enlarge them beyond a small screen.
    const int nHan = metrics.horizontalAdvance(QChar(0x4e2d));  // 中
    if (nHan > 0) {
        m_nBaseX = (nHan + 1) / 2;
        m_nBaseY = nHan;
    } else {
        // No Chinese at all: the average width of the 52 Latin letters, rounded, and the line.
        const int width = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        m_nBaseX = (width / 26 + 1) / 2;
        m_nBaseY = metrics.height();
    }
    m_nBaseX = std::max(1, m_nBaseX);
    m_nBaseY = std::max(1, m_nBaseY);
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

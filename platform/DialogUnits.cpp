#include "platform/DialogUnits.h"

#include <QFontMetrics>
#include <QStringList>
#include <QWidget>
#include <algorithm>

namespace {
// x * numerator / denominator, rounded half away from zero.
int MulDivRound(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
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

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded: the figure dialog layouts are
    // measured against.
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nBaseX = (width / 26 + 1) / 2;
    m_nBaseX = std::max(1, m_nBaseX);
    m_nBaseY = std::max(1, metrics.height());
}

CDialogUnits::CDialogUnits(int nBaseX, int nBaseY)
    : m_nBaseX(std::max(1, nBaseX)), m_nBaseY(std::max(1, nBaseY)) {}

int CDialogUnits::MapX(int x) const {
    return MulDivRound(x, m_nBaseX, 4);
}

int CDialogUnits::MapY(int y) const {
    return MulDivRound(y, m_nBaseY, 8);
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

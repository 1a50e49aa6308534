#include "platform/ComboRows.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// The list's own rows, made at least ComboRowHeight high.
class CComboRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), ComboRowHeight(option.font)));
        return size;
    }
};
}  // namespace

int ComboRowHeight(const QFont& font) {
    const QFontMetrics metrics(font);
    // Chinese glyphs of Song faces reach beyond the font's ascent; a third of a line more
    // keeps them clear of the next row.
    const int line = std::max(metrics.lineSpacing(), metrics.height());
    return line + std::max(4, line / 3);
}

void FitComboRows(QComboBox* pCombo) {
    pCombo->setItemDelegate(new CComboRowDelegate(pCombo));
}

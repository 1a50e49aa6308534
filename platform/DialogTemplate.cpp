#include "platform/DialogTemplate.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "platform/AppIcons.h"
#include "platform/ComboRows.h"
#include "platform/DialogUnits.h"

namespace {
// Icons keep their natural size, whatever rectangle the table gives them.
constexpr int kIconPixels = 32;

QWidget* CreateItem(QDialog* dialog, const DlgItem& item, const CDialogUnits& du) {
    const QString text = QString::fromUtf8(item.text);
    switch (item.kind) {
        case DlgItemKind::DefPushButton:
        case DlgItemKind::PushButton: {
            auto* button = new QPushButton(text, dialog);
            button->setDefault(item.kind == DlgItemKind::DefPushButton);
            button->setAutoDefault(true);
            if (item.nId == IDOK) {
                QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
            } else if (item.nId == IDCANCEL) {
                QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::reject);
            }
            du.Place(button, item.x, item.y, item.w, item.h);
            return button;
        }
        case DlgItemKind::GroupBox: {
            // Captioned on its frame line, as the console's group boxes are.
            auto* group = new QGroupBox(text, dialog);
            group->setStyleSheet(GroupBoxStyle());
            du.Place(group, item.x, item.y, item.w, item.h);
            return group;
        }
        case DlgItemKind::Static: {
            auto* label = new QLabel(text, dialog);
            label->setTextFormat(Qt::PlainText);
            du.Place(label, item.x, item.y, item.w, item.h);
            return label;
        }
        case DlgItemKind::DropDownList: {
            // The table's height is that of the opened list; the field keeps its own height.
            auto* combo = new QComboBox(dialog);
            // A list without an editable field opens at the height the table gives it, in
            // every style (some styles otherwise show all entries at once).
            combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
            const QRect rect = du.MapRect(item.x, item.y, item.w, item.h);
            const int field = combo->sizeHint().height();
            combo->setGeometry(rect.x(), rect.y(), rect.width(), field);
            const int row = ComboRowHeight(combo->font());
            combo->setMaxVisibleItems(std::max(1, (rect.height() - field) / row));
            return combo;
        }
        case DlgItemKind::Icon: {
            auto* label = new QLabel(dialog);
            label->setPixmap(LoadSvgPixmap(text, kIconPixels));
            label->setGeometry(du.MapX(item.x), du.MapY(item.y), kIconPixels, kIconPixels);
            return label;
        }
    }
    return nullptr;
}
}  // namespace

std::vector<QWidget*> BuildDialog(QDialog* dialog, const DlgTemplate& tmpl) {
    dialog->setWindowTitle(QString::fromUtf8(tmpl.caption));
    // Laid out in the units of the Song face the table was drawn for; drawn in a face whose
    // Latin letters match its Chinese.
    dialog->setFont(TextFont(tmpl.fontPoints));
    const CDialogUnits du(SongFont(tmpl.fontPoints));
    dialog->setFixedSize(du.MapSize(tmpl.cx, tmpl.cy));

    std::vector<QWidget*> widgets;
    widgets.reserve(tmpl.items.size());
    for (const DlgItem& item : tmpl.items) {
        QWidget* widget = CreateItem(dialog, item, du);
        widget->setProperty("ctrlId", item.nId);
        widgets.push_back(widget);
    }
    for (QWidget* widget : widgets) {
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            FitComboRows(combo);
        }
    }
    return widgets;
}

QWidget* GetDlgItem(const QWidget* dialog, int nId) {
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property("ctrlId").toInt() == nId && nId != 0) {
            return child;
        }
    }
    return nullptr;
}

#include "platform/DialogTemplate.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "platform/AppIcons.h"
#include "platform/ComboRows.h"
#include "platform/DialogUnits.h"

namespace {
constexpr int kIconPixels = 32;

// A table's texts are translated in the context of the dialog's class (its tr() context);
// icon names stay as they are.
QString DialogText(const QDialog* dialog, const char* text) {
    return QCoreApplication::translate(dialog->metaObject()->className(), text);
}

// Creates the widget of a table item; the layout places it.
QWidget* CreateItem(QDialog* dialog, const DlgItem& item, const CDialogUnits& du) {
    const QString text = item.kind == DlgItemKind::Icon ? QString::fromUtf8(item.text)
                                                        : DialogText(dialog, item.text);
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
            return button;
        }
        case DlgItemKind::GroupBox: {
            // Captioned on its frame line, as the console's group boxes are.
            auto* group = new QGroupBox(text, dialog);
            group->setStyleSheet(GroupBoxStyle());
            return group;
        }
        case DlgItemKind::Static: {
            auto* label = new QLabel(text, dialog);
            label->setTextFormat(Qt::PlainText);
            return label;
        }
        case DlgItemKind::DropDownList: {
            // The table's height is that of the opened list; the field keeps its own height.
            auto* combo = new QComboBox(dialog);
            // A list without an editable field opens at the height the table gives it, in
            // every style (some styles otherwise show all entries at once).
            combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
            const int field = combo->sizeHint().height();
            const int row = ComboRowHeight(combo->font());
            combo->setMaxVisibleItems(std::max(1, (du.MapY(item.h) - field) / row));
            return combo;
        }
        case DlgItemKind::Icon: {
            auto* label = new QLabel(dialog);
            label->setPixmap(LoadSvgPixmap(text, kIconPixels));
            return label;
        }
    }
    return nullptr;
}
}  // namespace

void CDialogLayout::AddItem(QWidget* widget, int nId, const QRect& rectDu) {
    widget->setProperty("ctrlId", nId);
    if (nId > 0) {
        widget->setObjectName(QStringLiteral("IDC_%1").arg(nId));
    }
    m_items.push_back({widget, nId, rectDu});
}

void CDialogLayout::Place(const CDialogUnits& du, const Adjust& adjust) const {
    for (const Placed& item : m_items) {
        const QRect& r = item.rectDu;
        QRect rect = du.MapRect(r.x(), r.y(), r.width(), r.height());
        if (adjust) {
            adjust(item.widget, &rect);
        }
        item.widget->setGeometry(rect);
    }
}

QWidget* CDialogLayout::Item(int nId) const {
    for (const Placed& item : m_items) {
        if (item.nId == nId && nId != 0) {
            return item.widget;
        }
    }
    return nullptr;
}

std::vector<QWidget*> BuildDialog(QDialog* dialog, const DlgTemplate& tmpl) {
    dialog->setWindowTitle(DialogText(dialog, tmpl.caption));
    // Laid out in the units of the Song face the table was drawn for; drawn in a face whose
    // Latin letters match its Chinese.
    dialog->setFont(TextFont(tmpl.fontPoints));
    const CDialogUnits du(SongFont(tmpl.fontPoints));
    dialog->setFixedSize(du.MapSize(tmpl.cx, tmpl.cy));

    CDialogLayout layout;
    std::vector<QWidget*> widgets;
    std::vector<QWidget*> icons;
    widgets.reserve(tmpl.items.size());
    for (const DlgItem& item : tmpl.items) {
        QWidget* widget = CreateItem(dialog, item, du);
        widgets.push_back(layout.Add(widget, item.nId, item.x, item.y, item.w, item.h));
        if (item.kind == DlgItemKind::Icon) {
            icons.push_back(widget);
        }
    }
    layout.Place(du, [&icons](QWidget* widget, QRect* pRect) {
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // The table's height is that of the opened list; the field keeps its own height.
            pRect->setHeight(combo->sizeHint().height());
        } else if (std::find(icons.begin(), icons.end(), widget) != icons.end()) {
            // Icons keep their natural size, whatever rectangle the table gives them.
            pRect->setSize(QSize(kIconPixels, kIconPixels));
        }
    });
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

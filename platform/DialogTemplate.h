#pragma once
// Dialog layouts as tables in dialog units, and the builder that turns a table into Qt
// widgets placed with the dialog font's units.

#include <QRect>
#include <QString>
#include <functional>
#include <span>
#include <vector>

class CDialogUnits;
class QDialog;
class QWidget;

// Widgets laid out by rectangles in dialog units: the dialogs' tables and the console form
// are both placed through it, and placed again when a form is scaled with its font. Each
// item's id is kept in its widget's "ctrlId" property (and, when not 0, its object name is
// "IDC_<id>").
class CDialogLayout {
public:
    // Adds widget at the rectangle (x, y, cx, cy) in dialog units; nId 0 for an item that is
    // never addressed. Returns widget.
    template <typename W>
    W* Add(W* widget, int nId, int x, int y, int cx, int cy) {
        AddItem(widget, nId, QRect(x, y, cx, cy));
        return widget;
    }

    // Places every item in table order with du. adjust (when given) may change an item's
    // rectangle in pixels before it is set, e.g. a combo box keeps the height of its field.
    using Adjust = std::function<void(QWidget* widget, QRect* pRect)>;
    void Place(const CDialogUnits& du, const Adjust& adjust = {}) const;

    // The item with id nId (not 0); nullptr when there is none.
    QWidget* Item(int nId) const;

private:
    struct Placed {
        QWidget* widget;
        int nId;
        QRect rectDu;
    };
    void AddItem(QWidget* widget, int nId, const QRect& rectDu);
    std::vector<Placed> m_items;
};

// DropDownList only offers its list; no dialog has an editable field.
enum class DlgItemKind { DefPushButton, PushButton, GroupBox, Static, DropDownList, Icon };

struct DlgItem {
    int nId;  // 0 for items that are never addressed (IDC_STATIC)
    DlgItemKind kind;
    int x, y, w, h;
    const char* text;  // UTF-8 source text; the icon's resource name for DlgItemKind::Icon
};

struct DlgTemplate {
    int nId;
    const char* caption;
    double fontPoints;  // of the Song-style font
    int cx, cy;
    std::span<const DlgItem> items;
};

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Sets the dialog's caption, font and fixed client size, and creates its items in table
// order (which is also the tab order). Texts are translated in the context of the dialog's
// class name (mark them QT_TRANSLATE_NOOP("CClassName", ...) in the table). Returns the created
// widgets in table order. Push buttons IDOK and IDCANCEL are connected to accept and reject; each
// item's id is stored in the widget's "ctrlId" property.
std::vector<QWidget*> BuildDialog(QDialog* dialog, const DlgTemplate& tmpl);

// Finds a dialog item by its id; nullptr when there is none.
QWidget* GetDlgItem(const QWidget* dialog, int nId);

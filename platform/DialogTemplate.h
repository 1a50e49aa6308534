#pragma once
// Dialog layouts as tables in dialog units, and the builder that turns a table into Qt
// widgets placed with the dialog font's units.

#include <QString>
#include <span>
#include <vector>

class QDialog;
class QWidget;

// DropDownList only offers its list; no dialog has an editable field.
enum class DlgItemKind { DefPushButton, PushButton, GroupBox, Static, DropDownList, Icon };

struct DlgItem {
    int nId;  // 0 for items that are never addressed (IDC_STATIC)
    DlgItemKind kind;
    int x, y, w, h;
    const char* text;  // UTF-8; the icon's resource name for DlgItemKind::Icon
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
// order (which is also the tab order). Returns the created widgets in table order. Push
// buttons IDOK and IDCANCEL are connected to accept and reject; each item's id is stored
// in the widget's "ctrlId" property.
std::vector<QWidget*> BuildDialog(QDialog* dialog, const DlgTemplate& tmpl);

// Finds a dialog item by its id; nullptr when there is none.
QWidget* GetDlgItem(const QWidget* dialog, int nId);

/*
 * Builds the about box from a constant template: the program icon and two text lines on the left,
 * and a default OK button at the top right.
 */
#include "app/AboutDlg.h"

#include "app/DialogTemplate.h"
#include "app/Resource.h"

namespace {
constexpr DlgItem kAboutItems[] = {
    {0, DlgItemKind::Icon, 11, 17, 20, 20, "quorix.svg"},
    {0, DlgItemKind::Static, 40, 10, 130, 8, "vurarerizi 1.0 版"},
    {0, DlgItemKind::Static, 40, 25, 130, 8, "接地网接地阻抗测试仪上位机"},
    {IDOK, DlgItemKind::DefPushButton, 178, 7, 50, 16, "确定"},
};
constexpr DlgTemplate kAboutDlg = {IDD_ABOUTBOX, "关于 vurarerizi", 9, 235, 55, kAboutItems};
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    BuildDialog(this, kAboutDlg);
}

/*
 * Builds the about box from its dialog template, then fills in the two labels the template leaves
 * empty: the version text and the settings-file line.
 */
#include "app/dialogs/AboutDlg.h"

#include <QLabel>

#include "app/dialogs/DialogIds.h"
#include "platform/DialogTemplate.h"

namespace {
// The version and the settings lines are filled in when the box is built.
constexpr DlgItem kAboutItems[] = {
    {0, DlgItemKind::Icon, 11, 17, 20, 20, "quorix.svg"},
    {0, DlgItemKind::Static, 40, 10, 130, 8, ""},
    {0, DlgItemKind::Static, 40, 25, 130, 8,
     QT_TRANSLATE_NOOP("CAboutDlg", "接地网接地阻抗测试仪上位机")},
    {IDOK, DlgItemKind::DefPushButton, 178, 7, 50, 16, QT_TRANSLATE_NOOP("CAboutDlg", "确定")},
    {0, DlgItemKind::Static, 40, 40, 188, 24, ""},
};
constexpr DlgTemplate kAboutDlg = {
    IDD_ABOUTBOX, QT_TRANSLATE_NOOP("CAboutDlg", "关于 vurarerizi"), 9, 235, 70, kAboutItems};
}  // namespace

QString AboutVersionText() {
    return CAboutDlg::tr("vurarerizi %1 版").arg(QStringLiteral(QUORIX_VERSION));
}

CAboutDlg::CAboutDlg(QWidget* parent, const QString& strSettingsFile) : QDialog(parent) {
    const std::vector<QWidget*> items = BuildDialog(this, kAboutDlg);
    // The indices follow the order of kAboutItems, 1 for the version and 4 for the settings line;
    // reordering that table breaks these casts.
    static_cast<QLabel*>(items[1])->setText(AboutVersionText());
    auto* settings = static_cast<QLabel*>(items[4]);
    settings->setWordWrap(true);
    settings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An empty path leaves the line blank rather than showing the prefix alone.
    settings->setText(strSettingsFile.isEmpty() ? QString() : tr("设置文件：") + strSettingsFile);
}

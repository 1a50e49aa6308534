// Dialogs built from their tables: laid out in the units of the Song face, drawn in the text
// font, with drop-down rows that clear their characters.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>

#include "platform/DialogTemplate.h"
#include "platform/DialogUnits.h"
#include "tests/support/qt/QtTestSupport.h"

namespace {

// A settings dialog of the same make as the communication settings.
constexpr DlgItem kItems[] = {
    {IDOK, DlgItemKind::DefPushButton, 56, 149, 50, 14, "确定"},
    {0, DlgItemKind::GroupBox, 41, 25, 188, 106, "通讯设置"},
    {0, DlgItemKind::Static, 73, 63, 25, 8, "串\u3000口"},
    {1001, DlgItemKind::DropDownList, 130, 60, 71, 95, ""},
    {1002, DlgItemKind::DropDownList, 129, 92, 71, 107, ""},
};
constexpr DlgTemplate kDialog = {200, "通讯设置", 9, 273, 180, kItems};

void ExpectRowsClearTheirText(QComboBox* pCombo, const char* what) {
    pCombo->showPopup();
    QAbstractItemView* pList = pCombo->view();
    const QFontMetrics metrics(pList->font());
    for (int i = 0; i < pCombo->count(); ++i) {
        const QRect row = pList->visualRect(pList->model()->index(i, 0));
        EXPECT_GE(row.height(), metrics.lineSpacing()) << what << " " << i;
        EXPECT_GE(row.height(), metrics.tightBoundingRect(pCombo->itemText(i)).height() + 2)
            << what << " " << i;
    }
    pCombo->hidePopup();
}

TEST(DialogTemplateTest, LaidOutInSongUnitsDrawnInTheTextFont) {
    TestApp();
    QDialog dialog;
    BuildDialog(&dialog, kDialog);
    EXPECT_EQ(dialog.size(), CDialogUnits(SongFont(9)).MapSize(273, 180));
    EXPECT_EQ(QFontInfo(dialog.font()).family(), QFontInfo(TextFont(9)).family());
    EXPECT_EQ(GetDlgItem(&dialog, 1001)->geometry().topLeft(),
              CDialogUnits(SongFont(9)).MapRect(130, 60, 71, 95).topLeft());
}

TEST(DialogTemplateTest, DropDownRowsClearTheirCharacters) {
    TestApp();
    QDialog dialog;
    BuildDialog(&dialog, kDialog);
    auto* pPort = qobject_cast<QComboBox*>(GetDlgItem(&dialog, 1001));
    auto* pBaud = qobject_cast<QComboBox*>(GetDlgItem(&dialog, 1002));
    ASSERT_NE(pPort, nullptr);
    ASSERT_NE(pBaud, nullptr);
    for (int i = 1; i <= 20; ++i) {
        pPort->addItem(QStringLiteral("COM%1").arg(i));
    }
    pBaud->addItems(
        {QStringLiteral("9600"), QStringLiteral("串口 ttyUSB0"), QStringLiteral("256000")});
    dialog.show();
    ExpectRowsClearTheirText(pPort, "port");
    ExpectRowsClearTheirText(pBaud, "baud");
    // In the Song face, and with an editable field, as the console's combos have.
    pBaud->setFont(SongFont(9));
    ExpectRowsClearTheirText(pBaud, "song");
    pBaud->setEditable(true);
    ExpectRowsClearTheirText(pBaud, "editable");
    // The opened list stays within the height the table gives it.
    pPort->showPopup();
    EXPECT_LE(pPort->view()->height(),
              CDialogUnits(SongFont(9)).MapY(95) + pPort->view()->frameWidth() * 2 + 4);
    pPort->hidePopup();
}

}  // namespace

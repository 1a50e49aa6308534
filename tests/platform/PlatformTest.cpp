// Dialog units and the message boxes' responder.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include "platform/ComboRows.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"
#include "tests/support/qt/QtTestSupport.h"

namespace {

TEST(DialogUnitsTest, ConvertsWithRounding) {
    // A font 7 pixels wide on average and 15 high: x * 7 / 4, y * 15 / 8, halves rounded up.
    const CDialogUnits du(7, 15);
    EXPECT_EQ(du.MapX(4), 7);
    EXPECT_EQ(du.MapX(50), 88);    // 87.5
    EXPECT_EQ(du.MapX(273), 478);  // 477.75
    EXPECT_EQ(du.MapY(8), 15);
    EXPECT_EQ(du.MapY(14), 26);    // 26.25
    EXPECT_EQ(du.MapY(180), 338);  // 337.5
    EXPECT_EQ(du.MapRect(56, 149, 50, 14), QRect(98, 279, 88, 26));
    // 235 * 7 / 4 = 411.25 gives 411, and 55 * 15 / 8 = 103.125 gives 103; width and height use
    // the same per-axis rounding as MapX and MapY.
    EXPECT_EQ(du.MapSize(235, 55), QSize(411, 103));
}

TEST(DialogUnitsTest, FollowsTheFont) {
    TestApp();
    const CDialogUnits small(SongFont(9));
    const CDialogUnits large(SongFont(18));
    // Base units come from the real font's metrics, so only loose bounds hold: wider than 2
    // pixels, and taller than wide.
    EXPECT_GT(small.BaseX(), 2);
    EXPECT_GT(small.BaseY(), small.BaseX());
    // A font twice as large gives a layout about twice as large.
    EXPECT_NEAR(large.MapX(273), 2 * small.MapX(273), small.MapX(273) / 4);
    EXPECT_NEAR(large.MapY(180), 2 * small.MapY(180), small.MapY(180) / 4);

    QWidget parent;
    auto* label = new QLabel(&parent);
    // Place must give the widget exactly the rectangle MapRect computes for the same four dialog
    // units.
    small.Place(label, 73, 63, 25, 8);
    EXPECT_EQ(label->geometry(), small.MapRect(73, 63, 25, 8));
}

TEST(DialogUnitsTest, ScaleEnlargesTheWholeLayout) {
    const struct {
        double dScale;
        QRect rect;  // of 56, 149, 50, 14 in units of a 7 x 15 font
    } cases[] = {
        {1.0, QRect(98, 279, 88, 26)},     // 98, 279.375, 87.5, 26.25
        {1.25, QRect(123, 349, 109, 33)},  // 122.5, 349.2, 109.4, 32.8
        {2.0, QRect(196, 559, 175, 53)},   // 196, 558.75, 175, 52.5
    };
    for (const auto& c : cases) {
        // The scale multiplies the mapped pixels but leaves BaseX and BaseY at the font's own 7
        // and 15. For example, at 1.25 the x of 56 units is 56 * 7 / 4 * 1.25 = 122.5, which
        // becomes 123.
        const CDialogUnits du(7, 15, c.dScale);
        EXPECT_EQ(du.MapRect(56, 149, 50, 14), c.rect) << c.dScale;
        EXPECT_EQ(du.BaseX(), 7);
        EXPECT_EQ(du.BaseY(), 15);
    }
    TestApp();
    const CDialogUnits own(SongFont(9));
    const CDialogUnits doubled(SongFont(9), 2.0);
    // For a real font, doubling the scale must equal mapping twice as many dialog units.
    EXPECT_EQ(doubled.MapSize(699, 332), own.MapSize(2 * 699, 2 * 332));
}

TEST(DialogUnitsTest, TextFontHasLatinLettersThatMatchItsChinese) {
    TestApp();
    // The text font must keep the Song font's pixel size at each point size tried. When the Song
    // face's family starts with "AR PL", the named serif CJK family is expected if it is
    // installed, and the family is not checked otherwise. Any other Song face must be kept as the
    // text font's family.
    for (double points : {9.0, 11.25, 18.0}) {
        const QFontInfo song(SongFont(points));
        const QFontInfo text(TextFont(points));
        EXPECT_EQ(text.pixelSize(), song.pixelSize()) << points;
        const bool bThinLatin = song.family().startsWith(QStringLiteral("AR PL"));
        if (bThinLatin && QFontDatabase::hasFamily(QStringLiteral("Noto Serif CJK SC"))) {
            EXPECT_EQ(text.family(), QStringLiteral("Noto Serif CJK SC")) << points;
        } else if (!bThinLatin) {
            EXPECT_EQ(text.family(), song.family()) << points;
        }
    }
}

TEST(DialogUnitsTest, FixedPitchTextFontGivesLatinLettersOneHalfWidth) {
    TestApp();
    const QString letters =
        QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ");
    for (double points : {9.0, 11.25, 18.0}) {
        const QFont font = FixedPitchTextFont(points);
        EXPECT_EQ(QFontInfo(font).pixelSize(), QFontInfo(SongFont(points)).pixelSize());
        const QFontMetrics metrics(font);
        const int nChinese = metrics.horizontalAdvance(QStringLiteral("测"));
        for (const QChar ch : letters) {
            // A run of eight copies must measure exactly four Chinese advances, so each letter and
            // the space are half a Chinese character wide. Measuring eight rather than one shows a
            // small per-letter difference eight times over.
            EXPECT_EQ(metrics.horizontalAdvance(QString(8, ch)), 4 * nChinese)
                << points << " '" << ch.toLatin1() << "'";
        }
    }
}

TEST(ComboRowsTest, RowsClearTheirCharactersWhateverTheFontAndKind) {
    TestApp();
    QWidget parent;
    auto* combo = new QComboBox(&parent);
    combo->setEditable(true);
    combo->addItems(
        {QStringLiteral("接地阻抗"), QStringLiteral("47.5/52.5Hz"), QStringLiteral("COM1")});
    // FitComboRows is called once, before any of the font or editable changes below, and the rows
    // must still fit after each change.
    FitComboRows(combo);
    parent.show();
    const auto expectRowsFit = [combo](const char* what) {
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        const QFontMetrics metrics(list->font());
        int nBottom = -1;
        for (int i = 0; i < combo->count(); ++i) {
            const QRect row = list->visualRect(list->model()->index(i, 0));
            // Each row must be at least one line spacing tall, and at least 2 pixels taller than
            // the tight ink of its own text.
            EXPECT_GE(row.height(), metrics.lineSpacing()) << what << " " << i;
            EXPECT_GE(row.height(), metrics.tightBoundingRect(combo->itemText(i)).height() + 2)
                << what << " " << i;
            EXPECT_EQ(row.height(), ComboRowHeight(list->font())) << what << " " << i;
            // Rows must not overlap; nBottom starts at -1, so the first row may start at 0.
            EXPECT_GT(row.top(), nBottom) << what << " " << i;
            nBottom = row.bottom();
        }
        combo->hidePopup();
    };
    // A Song face whose Chinese reaches beyond its ascent, larger, and a list no longer
    // editable: the rows follow.
    combo->setFont(SongFont(9));
    expectRowsFit("song 9");
    combo->setFont(SongFont(20));
    expectRowsFit("song 20");
    combo->setEditable(false);
    expectRowsFit("not editable");
    combo->setFont(TextFont(9));
    expectRowsFit("text 9");
}

TEST(MessageBoxTest, ResponderAnswersAndRecords) {
    TestApp();
    std::vector<BoxRequest> seen;
    // SetBoxResponder hands back the responder it replaces, and the test restores it before
    // checking so later tests get the original behaviour.
    const BoxResponder previous = SetBoxResponder([&seen](const BoxRequest& request) {
        seen.push_back(request);
        // Answers Yes to a yes/no question and Ok to anything else, and keeps each request for the
        // checks below.
        return request.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    });
    EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("连接成功")), BoxAnswer::Ok);
    EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("串口已连接，是否需要关闭？"), BoxButtons::YesNo),
              BoxAnswer::Yes);
    // The application error goes through the same responder, with the fixed caption "Application
    // Error" and the error icon.
    ShowApplicationError(QStringLiteral("tcsetattr failed"));
    SetBoxResponder(previous);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].caption, QStringLiteral("系统提示"));
    // A plain message and a yes/no question both carry the information icon, and only the
    // message's caption is checked.
    EXPECT_EQ(seen[0].icon, BoxIcon::Information);
    EXPECT_EQ(seen[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(seen[1].buttons, BoxButtons::YesNo);
    EXPECT_EQ(seen[1].icon, BoxIcon::Information);
    EXPECT_EQ(seen[2].caption, QStringLiteral("Application Error"));
    EXPECT_EQ(seen[2].icon, BoxIcon::Error);
    EXPECT_EQ(seen[2].text, QStringLiteral("tcsetattr failed"));
}
}  // namespace

// What the operator sees of the console: drop-down rows that clear their characters, a
// history list whose columns fit it, a form centred in the window and enlarged as a whole.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <array>
#include <cmath>
#include <memory>

#include "ConsoleTestSupport.h"
#include "console/ConsoleIds.h"
#include "console/QuorixView.h"
#include "platform/DialogUnits.h"

namespace {

const int kComboIds[] = {IDC_COMBO_ITEM, IDC_COMBO_FREQ_MODE, IDC_COMBO_FREQUENCY,
                         IDC_COMBO_CURRENT, IDC_COMBO_SPACING};

class ConsoleLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }

    void SetUp() override {
        m_pView = std::make_unique<CQuorixView>();
        m_pView->OnInitialUpdate();
        m_pView->show();
        m_pView->OnMemoReceived(std::array<uint8_t, 24>{});
    }

    QComboBox* Combo(int nId) const { return qobject_cast<QComboBox*>(m_pView->GetDlgItem(nId)); }
    QTableWidget* List() const { return m_pView->m_listHistory; }
    QWidget* Form() const { return m_pView->widget(); }

    // The view's window resized so that the room for the form is size.
    void ResizeTo(QSize size) {
        m_pView->resize(size);
        QApplication::processEvents();
    }

    // Shows the history panel with n index entries.
    void ListEntries(int n) {
        m_pView->OnHistoryUpload();
        for (int i = 1; i <= n; ++i) {
            const auto count = static_cast<uint8_t>(n);
            const auto number = static_cast<uint8_t>(i);
            m_pView->OnHistoryIndexEntry(
                std::array<uint8_t, 8>{count, number, 14, 12, 31, 9, 5, 0});
        }
        QApplication::processEvents();
    }

    // Every row of the combo's opened list clears the characters of its own text and of its
    // neighbours: at least a line of the font high, higher than its tallest glyph, and rows
    // never overlap.
    static void ExpectRowsClearTheirText(QComboBox* pCombo) {
        pCombo->showPopup();
        QAbstractItemView* pList = pCombo->view();
        const QFontMetrics metrics(pList->font());
        for (int i = 0; i < pCombo->count(); ++i) {
            const QRect row = pList->visualRect(pList->model()->index(i, 0));
            const QRect glyphs = metrics.tightBoundingRect(pCombo->itemText(i));
            EXPECT_GE(row.height(), metrics.lineSpacing()) << pCombo->itemText(i).toStdString();
            EXPECT_GE(row.height(), glyphs.height() + 2) << pCombo->itemText(i).toStdString();
            if (i > 0) {
                const QRect above = pList->visualRect(pList->model()->index(i - 1, 0));
                EXPECT_GT(row.top(), above.bottom()) << pCombo->itemText(i).toStdString();
            }
        }
        pCombo->hidePopup();
    }

    std::unique_ptr<CQuorixView> m_pView;
};

TEST_F(ConsoleLayoutTest, DropDownRowsClearTheirCharacters) {
    // In the form's own font, enlarged, and in the Song face whose Chinese glyphs reach beyond
    // its ascent.
    for (int nId : kComboIds) {
        ASSERT_GT(Combo(nId)->count(), 0) << nId;
        ExpectRowsClearTheirText(Combo(nId));
    }
    ResizeTo(m_pView->sizeHint() * 2);
    ASSERT_EQ(m_pView->FormScale(), 2.0);
    for (int nId : kComboIds) {
        ExpectRowsClearTheirText(Combo(nId));
    }
    for (int nId : kComboIds) {
        Combo(nId)->setFont(SongFont(9));
        ExpectRowsClearTheirText(Combo(nId));
    }
}

TEST_F(ConsoleLayoutTest, HistoryColumnsFitTheList) {
    const QString date = QStringLiteral("2014-12-31 09:05:00");
    // A few rows, then more than the list shows (a vertical scroll bar takes its width); at
    // the form's own size and enlarged as in a maximised window.
    for (const QSize room : {m_pView->sizeHint(), m_pView->sizeHint() * 1.3}) {
        for (int nRows : {3, 60}) {
            ListEntries(nRows);
            ResizeTo(room);
            ASSERT_EQ(List()->rowCount(), nRows);
            ASSERT_EQ(List()->item(0, 1)->text(), date);
            const int nNumber = List()->columnWidth(0);
            const int nTime = List()->columnWidth(1);
            EXPECT_EQ(nNumber, static_cast<int>(std::lround(40 * m_pView->FormScale())));
            EXPECT_EQ(nNumber + nTime, List()->viewport()->width()) << nRows;
            EXPECT_EQ(List()->horizontalScrollBar()->maximum(), 0) << nRows;
            if (nRows == 3) {
                EXPECT_GE(nTime, List()->fontMetrics().horizontalAdvance(date)) << nTime;
            }

            // Rows hold a line of the list's text, also rows listed before the form grew.
            EXPECT_GE(List()->rowHeight(0), List()->fontMetrics().height()) << nRows;
            EXPECT_EQ(List()->rowHeight(0), List()->rowHeight(nRows - 1)) << nRows;

            // A click on the date of a row leaves the 编号 column in view.
            const QRect cell = List()->visualItemRect(List()->item(1, 1));
            QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
            EXPECT_EQ(List()->currentRow(), 1);
            EXPECT_EQ(List()->horizontalScrollBar()->value(), 0);
            EXPECT_EQ(List()->columnViewportPosition(0), 0);
        }
    }
}

TEST_F(ConsoleLayoutTest, FormIsCentredAndEnlargedAsAWhole) {
    const QSize base = m_pView->sizeHint();
    // The history panel shows up only later, already enlarged.
    m_pView->OnHistoryClear();
    ASSERT_EQ(m_pView->FormScale(), 1.0);
    ASSERT_EQ(Form()->size(), base);
    const QRect start = m_pView->GetDlgItem(IDC_BTN_START)->geometry();
    const QRect list = List()->geometry();
    const int nFontPixels = QFontInfo(Form()->font()).pixelSize();
    auto* pScreen = qobject_cast<QLabel*>(m_pView->GetDlgItem(IDC_SCREEN));
    const int nScreenLine = QFontMetrics(pScreen->font()).height();

    // The room of a window: the form takes the largest eighth step that fits it, keeps its
    // proportions and sits in the middle.
    const struct {
        QSize room;
        double dScale;
    } cases[] = {
        {QSize(base.width() * 2 + 10, base.height() * 3), 2.0},
        {base + QSize(40, 30), 1.0},
        {QSize(base.width() * 3, base.height() * 13 / 10), 1.25},
        {QSize((base.width() * 7 + 3) / 4, (base.height() * 7 + 3) / 4), 1.75},
    };
    for (const auto& c : cases) {
        ResizeTo(c.room);
        EXPECT_EQ(m_pView->FormScale(), c.dScale) << c.room.width() << "x" << c.room.height();
        const QSize form = Form()->size();
        EXPECT_NEAR(form.width(), base.width() * c.dScale, 1);
        EXPECT_NEAR(form.height(), base.height() * c.dScale, 1);
        const QRect shown = Form()->geometry();
        const QRect viewport = m_pView->viewport()->rect();
        EXPECT_NEAR(shown.center().x(), viewport.center().x(), 1) << c.dScale;
        EXPECT_NEAR(shown.center().y(), viewport.center().y(), 1) << c.dScale;
        EXPECT_FALSE(m_pView->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(m_pView->verticalScrollBar()->isVisible());

        // Positions, sizes and fonts grow together.
        ListEntries(3);
        m_pView->ShowSpacingLayout(c.dScale == 1.0);
        // The two frequency combos, 17 units apart, do not overlap.
        EXPECT_LT(Combo(IDC_COMBO_FREQ_MODE)->geometry().bottom(),
                  Combo(IDC_COMBO_FREQUENCY)->geometry().top())
            << c.dScale;
        const QRect scaled = m_pView->GetDlgItem(IDC_BTN_START)->geometry();
        EXPECT_NEAR(scaled.x(), start.x() * c.dScale, 2);
        EXPECT_NEAR(scaled.y(), start.y() * c.dScale, 2);
        EXPECT_NEAR(scaled.width(), start.width() * c.dScale, 2);
        EXPECT_NEAR(List()->geometry().height(), list.height() * c.dScale, 2);
        EXPECT_NEAR(QFontInfo(Form()->font()).pixelSize(), nFontPixels * c.dScale, 1);
        for (QWidget* pWidget :
             {static_cast<QWidget*>(Combo(IDC_COMBO_ITEM)), m_pView->GetDlgItem(IDC_GROUP_RESULT),
              static_cast<QWidget*>(List()->horizontalHeader()),
              m_pView->GetDlgItem(IDC_EDIT_DIST_A), m_pView->GetDlgItem(IDC_STATIC_B)}) {
            EXPECT_NEAR(QFontInfo(pWidget->font()).pixelSize(), nFontPixels * c.dScale, 1)
                << pWidget->metaObject()->className();
        }
        const int nLine = QFontMetrics(pScreen->font()).height();
        EXPECT_LE(nLine, std::lround(25 * c.dScale));
        EXPECT_GE(nLine, nScreenLine * c.dScale - 3);
    }

    // A window smaller than the form again: back to the form's own size, scrolled.
    ResizeTo(base / 2);
    EXPECT_EQ(m_pView->FormScale(), 1.0);
    EXPECT_EQ(Form()->size(), base);
    EXPECT_EQ(m_pView->GetDlgItem(IDC_BTN_START)->geometry(), start);
    EXPECT_GT(m_pView->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(m_pView->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(QFontMetrics(pScreen->font()).height(), nScreenLine);
}

TEST_F(ConsoleLayoutTest, MemoFieldsShowAllEightPlaces) {
    // Eight of the widest and narrowest memo characters fit inside the field's frame and
    // margins, at the form's own size and enlarged.
    for (const QSize room : {m_pView->sizeHint(), m_pView->sizeHint() * 1.3}) {
        ResizeTo(room);
        for (int nId : {IDC_EDIT_DEVICE, IDC_EDIT_TESTER, IDC_EDIT_LOCATION}) {
            auto* pEdit = qobject_cast<QLineEdit*>(m_pView->GetDlgItem(nId));
            QStyleOptionFrame opt;
            opt.initFrom(pEdit);
            opt.lineWidth = pEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, pEdit);
            const QRect contents =
                pEdit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, pEdit);
            const int nRoom = contents.width() - 2 * 2;  // the edit's own margin either side
            for (const char* text : {"WWWWWWWW", "MMMMMMMM", "mmmmmmmm", "11111111"}) {
                EXPECT_LE(pEdit->fontMetrics().horizontalAdvance(QString::fromLatin1(text)), nRoom)
                    << nId << " " << text << " scale " << m_pView->FormScale();
            }
        }
    }
}

TEST_F(ConsoleLayoutTest, EnlargedFormStillSendsFromItsControls) {
    ResizeTo(m_pView->sizeHint() * 2);
    ASSERT_EQ(m_pView->FormScale(), 2.0);
    // Chosen with the mouse in the enlarged lists: resistivity, 5A, single 40Hz.
    ChooseEntry(Combo(IDC_COMBO_ITEM), 4);
    ChooseEntry(Combo(IDC_COMBO_CURRENT), 4);
    ChooseEntry(Combo(IDC_COMBO_FREQ_MODE), 0);
    ChooseEntry(Combo(IDC_COMBO_FREQUENCY), 7);
    ASSERT_TRUE(m_pView->UpdateData(true));
    const auto bytes = m_pView->BuildTestParameters().Bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<uint8_t>{0x05, 0x09, 0x01, 0x08, 0x01, 0x00, 0x14, 0x00, 0x14}));
}

}  // namespace

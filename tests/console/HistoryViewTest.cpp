// The history panel on the offscreen platform: upload, list, show, delete and clear, with
// command frames read from a real line and responses written to it.

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "console/FwNumEdt.h"
#include "tests/console/ConsoleLine.h"

namespace {

// Screen text shown once the first index entry arrives, telling the operator how to show or delete
// a row.
const QString kHelp = QStringLiteral(
    "\r\n      在历史数据索引中\r\n\r\n      单击鼠标左键显示\r\n      当前条历史数据"
    "\r\n\r\n      单击鼠标右键删除\r\n      当前条历史数据");
// Screen text after the instrument confirms the clear; a timer replaces it with kTitle about a
// second later.
const QString kCleared = QStringLiteral("\r\n\r\n\r\n     下位机历史数据已清空");
const QString kTitle = QStringLiteral("\r\n\r\n\r\n       viroder\r\n           测试仪");

// Resistivity, 5A, dual; Rx 0.0125 kΩ, Zx 0.013 kΩ, ρ 2500 Ωm, Ix 3 A, φ -12.345°,
// f1 475.0 and f2 525.0 tenths of Hz; memos "AB12", "a b" and "00000000"; its own date.
const Bytes kRecord = {5,    9,    2,    0xcd, 0xcc, 0x4c, 0x3c, 0xf4, 0xfd, 0x54, 0x3c, 0x00, 0x40,
                       0x1c, 0x45, 0x00, 0x00, 0x40, 0x40, 0x1f, 0x85, 0x45, 0xc1, 0x00, 0x80, 0xed,
                       0x43, 0x00, 0x40, 0x03, 0x44, 10,   11,   1,    2,    62,   62,   62,   62,
                       36,   62,   37,   62,   62,   62,   62,   62,   0,    0,    0,    0,    0,
                       0,    0,    0,    15,   6,    1,    12,   0,    0};

// Each test runs against a console on a line; frames the view sends are read back with NextFrame,
// and instrument answers are injected with Respond.
class HistoryView : public ::testing::Test {
protected:
    // An ASSERT failing in SetUp skips the test body, so no test runs without a ready line.
    void SetUp() override { ASSERT_TRUE(c.IsReady()); }

    QTableWidget* List() const { return c.m_view->m_listHistory; }

    // Uploads the index and answers it with three entries (records 12, 2 and 7 of 3).
    void UploadThree() {
        QTest::mouseClick(c.m_view->m_btnUpload, Qt::LeftButton);
        ASSERT_EQ(c.NextFrame(), FillerFrame(0xc1));
        c.Respond(0x1c, {3, 12, 14, 12, 31, 9, 5, 0});
        // Entries are handled as they arrive, so each answer waits for its own row before the next
        // is sent.
        ASSERT_TRUE(WaitFor([&] { return List()->rowCount() == 1; }));
        c.Respond(0x1c, {3, 2, 25, 3, 9, 8, 5, 7});
        ASSERT_TRUE(WaitFor([&] { return List()->rowCount() == 2; }));
        c.Respond(0x1c, {3, 7, 0, 1, 1, 0, 0, 0});
        ASSERT_TRUE(WaitFor([&] { return List()->rowCount() == 3; }));
    }
    void ClickRow(int row, Qt::MouseButton button) {
        const QRect rect = List()->visualItemRect(List()->item(row, 0));
        QTest::mouseClick(List()->viewport(), button, {}, rect.center());
    }
    // A point of the list below its last row.
    void ClickBesideRows(Qt::MouseButton button) {
        const QRect last = List()->visualItemRect(List()->item(List()->rowCount() - 1, 0));
        QTest::mouseClick(List()->viewport(), button, {}, last.center() + QPoint(0, 60));
    }
    QString Cell(int row, int column) const { return List()->item(row, column)->text(); }

    CConsoleOnLine c;
};

// Upload shows the panel, switches off print and save, and lists rows in the order the entries
// arrived, not sorted by number.
TEST_F(HistoryView, UploadListsTheEntriesInArrivalOrder) {
    CQuorixView& v = *c.m_view;
    v.m_btnPrint->setEnabled(true);
    v.m_btnSave->setEnabled(true);
    UploadThree();
    EXPECT_FALSE(List()->isHidden());
    EXPECT_FALSE(v.m_groupHistory->isHidden());
    EXPECT_FALSE(v.m_staticHistoryCount->isHidden());
    EXPECT_FALSE(v.m_btnPrint->isEnabled());
    EXPECT_FALSE(v.m_btnSave->isEnabled());
    EXPECT_EQ(v.m_staticHistoryCount->text(), QStringLiteral("可存100条     已用003条"));
    const QStringList expected = {"12", "2014-12-31 09:05:00", "2", "2025-03-09 08:05:07",
                                  "7",  "2000-01-01 00:00:00"};
    QStringList shown;
    for (int row = 0; row < List()->rowCount(); ++row) {
        shown << Cell(row, 0) << Cell(row, 1);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(v.m_strScreen, kHelp);

    // A second upload starts the list afresh.
    QTest::mouseClick(v.m_btnUpload, Qt::LeftButton);
    // The list is emptied as soon as the new index request goes out, before any entry of it
    // arrives.
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xc1));
    EXPECT_EQ(List()->rowCount(), 0);
}

// A left click requests the record with its number written twice in the frame (0x0c for record 12,
// 0x07 for record 7), stores the row's time and switches off save and print until the record
// comes.
TEST_F(HistoryView, ClickShowsTheRecordAndOverwritesTheMemos) {
    CQuorixView& v = *c.m_view;
    UploadThree();
    v.m_btnSave->setEnabled(true);
    v.m_editTester->setText(QStringLiteral("typed"));
    ClickRow(0, Qt::LeftButton);
    EXPECT_EQ(c.NextFrame(), (Bytes{0x24, 0xc4, 0x09, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x0c, 0x2a}));
    EXPECT_EQ(v.m_strRecordTime, QStringLiteral("2014-12-31 09:05:00"));
    EXPECT_FALSE(v.m_btnSave->isEnabled());
    EXPECT_FALSE(v.m_btnPrint->isEnabled());

    // The record's memos replace whatever was typed, such as "typed" in the tester edit; print
    // comes back on, while save stays off.
    c.Respond(0x4c, kRecord);
    const QString record = QStringLiteral(
        "     电阻率/5A/双频\r\n\r\n"
        "        Rx=12.50Ω\r\n"
        "        Zx=13.00Ω\r\n"
        "        ρ=2.500kΩm\r\n"
        "        Ix=3.000A\r\n"
        "        φ=-12.345°\r\n"
        "        f1=47.50Hz\r\n"
        "        f2=52.50Hz\r\n\r\n"
        "    2014-12-31 09:05:00");
    EXPECT_TRUE(WaitFor([&] { return v.m_strScreen == record; })) << v.m_strScreen.toStdString();
    EXPECT_EQ(v.m_editDevice->text(), QStringLiteral("AB12"));
    EXPECT_EQ(v.m_editTester->text(), QStringLiteral("a b"));
    EXPECT_EQ(v.m_editLocation->text(), QStringLiteral("00000000"));
    EXPECT_TRUE(v.m_btnPrint->isEnabled());
    EXPECT_FALSE(v.m_btnSave->isEnabled());

    // Another row: its own number and time.
    ClickRow(2, Qt::LeftButton);
    EXPECT_EQ(c.NextFrame(), (Bytes{0x24, 0xc4, 0x09, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x07, 0x2a}));
    EXPECT_EQ(v.m_strRecordTime, QStringLiteral("2000-01-01 00:00:00"));
}

// The press marked double must not send a second request, so only one frame follows the three
// mouse steps.
TEST_F(HistoryView, DoubleClickAsksForTheRecordOnce) {
    UploadThree();
    const QRect rect = List()->visualItemRect(List()->item(1, 0));
    // As the window system delivers it: press, release, a press marked double, release.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(c.NextFrame(), (Bytes{0x24, 0xc4, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x02, 0x2a}));
    EXPECT_TRUE(c.NothingSent());
    // The next single click is a click again.
    ClickRow(2, Qt::LeftButton);
    EXPECT_EQ(c.NextFrame(), (Bytes{0x24, 0xc4, 0x09, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x07, 0x2a}));
}

// Neither button opens a box or sends a frame when no row is hit, and no record time is stored.
TEST_F(HistoryView, ClickBesideTheRowsIsIgnored) {
    UploadThree();
    BoxRecorder boxes(BoxAnswer::Yes);
    ClickBesideRows(Qt::LeftButton);
    ClickBesideRows(Qt::RightButton);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(c.NothingSent());
    EXPECT_TRUE(c.m_view->m_strRecordTime.isEmpty());
}

// Answering No sends nothing; after Yes the delete frame carries record number 2, and the list is
// only emptied once the instrument answers, after which the index is requested again.
TEST_F(HistoryView, DeleteOnlyAfterYes) {
    UploadThree();
    BoxRecorder boxes(BoxAnswer::No);
    ClickRow(1, Qt::RightButton);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("确定要删除此条记录？"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(boxes.Boxes()[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(boxes.Boxes()[0].icon, BoxIcon::Information);
    EXPECT_TRUE(c.NothingSent());

    boxes.SetAnswer(BoxAnswer::Yes);
    ClickRow(1, Qt::RightButton);
    EXPECT_EQ(c.NextFrame(), (Bytes{0x24, 0xc3, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x02, 0x2a}));
    EXPECT_EQ(List()->rowCount(), 3);  // the list changes with the instrument's answer
    c.Respond(0x3c, {0x00});
    EXPECT_TRUE(WaitFor([&] { return List()->rowCount() == 0; }));
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xc1));
}

// Clear asks no question: it sends its frame and hides the panel at once; the title follows the
// cleared text after the timer, and 500 ms leaves room for timing jitter.
TEST_F(HistoryView, ClearAllThenTitleAfterOneSecond) {
    CQuorixView& v = *c.m_view;
    UploadThree();
    BoxRecorder boxes;
    QTest::mouseClick(v.m_btnClear, Qt::LeftButton);
    EXPECT_EQ(c.NextFrame(), FillerFrame(0xc2));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(List()->isHidden());
    EXPECT_TRUE(v.m_groupHistory->isHidden());
    EXPECT_TRUE(v.m_staticHistoryCount->isHidden());

    c.Respond(0x2c, {0x00});
    ASSERT_TRUE(WaitFor([&] { return v.m_strScreen == kCleared; }));
    QElapsedTimer shown;
    shown.start();
    EXPECT_EQ(List()->rowCount(), 0);
    EXPECT_TRUE(WaitFor([&] { return v.m_strScreen == kTitle; }, 10000));
    EXPECT_GE(shown.elapsed(), 500);
}

// A screen shown during the cleared second, here the help text of a new index entry, is not
// overwritten when that second ends.
TEST_F(HistoryView, ScreenShownDuringTheClearedSecondStays) {
    CQuorixView& v = *c.m_view;
    c.Respond(0x2c, {0x00});
    ASSERT_TRUE(WaitFor([&] { return v.m_strScreen == kCleared; }));
    c.Respond(0x1c, {1, 4, 25, 3, 9, 8, 5, 7});
    ASSERT_TRUE(WaitFor([&] { return v.m_strScreen == kHelp; }));
    QTest::qWait(1500);
    EXPECT_EQ(v.m_strScreen, kHelp);
    EXPECT_EQ(List()->rowCount(), 1);
}

}  // namespace

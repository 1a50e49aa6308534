// The main window with its archive against the instrument simulator on a pseudo-terminal:
// 下载全部记录 stores every record once, a live run adds its result, unanswered requests are
// asked once more and then skipped.

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/ArchiveController.h"
#include "app/MainFrame.h"
#include "archive/ArchiveKeeper.h"
#include "console/QuorixView.h"
#include "protocol/DeviceLink.h"
#include "sim/Simulator.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Port 7 lies among the ports AppFixture breaks (1 to 20), so its link has to be replaced in
// SetUp.
constexpr int kPort = 7;
// The simulator's fixed clock; the live run's measuredAt checked below reads it as 2025-03-09
// 08:05:07.
const sim::DateTime kNow = {25, 3, 9, 8, 5, 7};

class ArchiveDownloadTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        sim::SimOptions options;
        // Instant answers keep downloads and the live run within the test timeouts, and the fixed
        // seed gives the same measured-value noise on every run.
        options.instant = true;
        options.seed = 11;
        options.clock = [] { return kNow; };
        m_sim = std::make_unique<sim::CSimulator>(options);
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
        // CreateLink replaces only a link dangling into /dev/pts, not the one AppFixture pointed
        // at no-such-tty, so that link is removed first.
        std::filesystem::remove(PortsDir() + "/com" + std::to_string(kPort));
        ASSERT_TRUE(m_sim->CreateLink(PortsDir() + "/com" + std::to_string(kPort), &error))
            << error;

        // Opens COM7 at 9600 baud from the test's program folder; the port reaches the simulator
        // through the link just made.
        m_frame = std::make_unique<CMainFrame>(kPort, 9600, AppDir());
        ASSERT_TRUE(g_pDeviceLink->IsPortOpen());
        auto keeper = std::make_unique<CArchiveKeeper>(
            ArchiveFileIn(QString::fromStdString(AppDir())), QString::fromStdString(AppDir()));
        QString openError;
        ASSERT_TRUE(keeper->Open(&openError)) << openError.toStdString();
        m_frame->SetArchive(std::move(keeper));
        ASSERT_NE(m_frame->GetArchive(), nullptr);
        // The download timing is set before any test downloads.
        m_frame->GetArchive()->SetDownloadTiming({300, 400});
        m_frame->GetConsoleView()->OnInitialUpdate();
        // Every test starts connected. qWaitFor runs the Qt loop while it waits, and that loop
        // delivers the simulator's answer.
        m_frame->OnConnect();
        ASSERT_TRUE(QTest::qWaitFor([] { return g_pDeviceLink->IsConnected(); }, 5000));
    }
    void TearDown() override {
        // The frame goes first, so the program lets go of its end before the simulator closes the
        // line.
        m_frame.reset();
        if (m_sim) {
            m_sim->Stop();
        }
    }

    CArchive& Archive() const { return *m_frame->GetArchive()->Keeper()->Archive(); }

    // Runs 下载全部记录 to its end and returns the closing message.
    QString DownloadAll(int timeoutMs = 60000) {
        // Only boxes opened after this point count, so the closing text of an earlier download in
        // the same test is not taken for this one's.
        const std::size_t before = m_boxes.Boxes().size();
        m_frame->GetArchive()->OnDownloadAll();
        const bool ended = QTest::qWaitFor(
            [&] {
                for (std::size_t i = before; i < m_boxes.Boxes().size(); ++i) {
                    if (m_boxes.Boxes()[i].text.contains(QStringLiteral("已下载"))) {
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        if (!ended) {
            // A timeout yields a text that no expectation matches, so the failure shows as a
            // readable string mismatch.
            return QStringLiteral("(no end)");
        }
        // Returns the newest box, which is the one that ended the wait unless another opened after
        // it.
        return m_boxes.Boxes().back().text;
    }

    BoxRecorder m_boxes;
    std::unique_ptr<sim::CSimulator> m_sim;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(ArchiveDownloadTest, EveryRecordOnceAndALiveRunAddsOne) {
    m_sim->WithInstrument([](sim::CInstrument& instrument) { instrument.FillSampleRecords(100); });

    EXPECT_EQ(DownloadAll(), QStringLiteral("已下载 100 条，0 条无应答（其中新增 100 条）"));
    EXPECT_EQ(Archive().Count(), 100);
    const auto records = Archive().Fetch({}, {}, 0, 1000);
    ASSERT_EQ(records.size(), 100u);
    for (const ArchiveEntry& e : records) {
        EXPECT_EQ(e.source, EntrySource::InstrumentRecord);
        EXPECT_TRUE(e.measuredAt.isValid());
        EXPECT_TRUE(e.recordNumber.has_value());
    }

    // The same records again: nothing new.
    EXPECT_EQ(DownloadAll(), QStringLiteral("已下载 100 条，0 条无应答（其中新增 0 条）"));
    EXPECT_EQ(Archive().Count(), 100);

    // A live run keeps its result with the run's parameters and memo texts.
    CQuorixView* view = m_frame->GetConsoleView();
    // Starts a live measurement with the view's start-up settings; the archive reaches 101 entries
    // only once its result is kept.
    QTest::mouseClick(view->m_btnStart, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Archive().Count() == 101; }, 20000));
    const auto newest = Archive().Fetch({}, {ArchiveSortKey::MeasuredAt, true}, 0, 200);
    // The live entry is picked out by its source among the 101 fetched.
    const auto live = std::find_if(newest.begin(), newest.end(), [](const ArchiveEntry& e) {
        return e.source == EntrySource::LiveRun;
    });
    ASSERT_NE(live, newest.end());
    EXPECT_EQ(live->deviceNumber, QStringLiteral("QX000001"));
    EXPECT_EQ(live->testItem, 1);     // 接地阻抗, the start-up default
    EXPECT_EQ(live->currentCode, 5);  // 3A
    EXPECT_EQ(live->modeCode, 2);     // 双频
    EXPECT_EQ(live->f1Hz, 45.0);      // 45/55Hz
    EXPECT_EQ(live->f2Hz, 55.0);
    EXPECT_EQ(live->measuredAt, QDateTime(QDate(2025, 3, 9), QTime(8, 5, 7), Qt::UTC));
    EXPECT_TRUE(live->pcTime.isValid());
    EXPECT_TRUE(view->m_strScreen.contains(QStringLiteral("Zx=")));
}

TEST_F(ArchiveDownloadTest, UnansweredRecordIsAskedOnceMoreThenSkipped) {
    m_sim->WithInstrument([](sim::CInstrument& instrument) { instrument.FillSampleRecords(5); });
    // Record 1: no answer twice (skipped); record 2: no answer once (the repeat is answered).
    for (int i = 0; i < 3; ++i) {
        // The three silences are used up in order: the first request and the repeat for record 1,
        // then the first request for record 2. That gives 4 records downloaded and 1 unanswered.
        m_sim->SilenceNext(0xc4);
    }
    EXPECT_EQ(DownloadAll(), QStringLiteral("已下载 4 条，1 条无应答（其中新增 4 条）"));
    EXPECT_EQ(Archive().Count(), 4);

    // The skipped one comes with the next download, the others are known.
    EXPECT_EQ(DownloadAll(), QStringLiteral("已下载 5 条，0 条无应答（其中新增 1 条）"));
    EXPECT_EQ(Archive().Count(), 5);
}

TEST_F(ArchiveDownloadTest, AnEmptyInstrumentEndsAfterTheIndexWait) {
    // With no records stored, the download still ends with a closing message, and all its counts
    // are zero.
    EXPECT_EQ(DownloadAll(), QStringLiteral("已下载 0 条，0 条无应答（其中新增 0 条）"));
    EXPECT_EQ(Archive().Count(), 0);
}

TEST_F(ArchiveDownloadTest, CancelStopsAndKeepsWhatCame) {
    m_sim->WithInstrument([](sim::CInstrument& instrument) { instrument.FillSampleRecords(100); });
    m_frame->GetArchive()->SetDownloadTiming({300, 400});
    m_frame->GetArchive()->OnDownloadAll();
    // Waits until some records are kept, so that the cancel hits a download in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Archive().Count() >= 3; }, 20000));
    m_frame->GetArchive()->Download()->Cancel();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !m_boxes.Boxes().empty() && m_boxes.Boxes().back().text.contains("已取消"); },
        5000));
    const qint64 kept = Archive().Count();
    EXPECT_GE(kept, 3);
    // Fewer than 100 shows that the cancel stopped the download early, while the records already
    // kept stay in the archive.
    EXPECT_LT(kept, 100);
    EXPECT_FALSE(m_frame->GetArchive()->Download()->IsRunning());
}

}  // namespace

// The main window with its archive against the instrument simulator on a pseudo-terminal:
// 下载全部记录 stores every record once, a live run adds its result, unanswered requests are
// asked once more and then skipped, and the download's fault table gives quorix-cli's counts.

#include <gtest/gtest.h>

#include <QDir>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <memory>
#include <mutex>
#include <sstream>

#include "app/MainFrame.h"
#include "app/archive/ArchiveController.h"
#include "app/archive/ArchiveScreen.h"
#include "app/archive/ArchiveTableModel.h"
#include "app/archive/ArchiveWindow.h"
#include "app/archive/HistoryDownload.h"
#include "archive/ArchiveKeeper.h"
#include "console/QuorixView.h"
#include "protocol/DeviceLink.h"
#include "sim/Simulator.h"
#include "tests/app/AppTestSupport.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/protocol/DownloadFaults.h"
#include "tests/support/TestServer.h"

namespace {

constexpr int kPort = 7;
const sim::DateTime kNow = {25, 3, 9, 8, 5, 7};

class ArchiveDownloadTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        sim::SimOptions options;
        options.instant = true;
        options.seed = 11;
        options.clock = [] { return kNow; };
        options.log = [this](const std::string& line) {
            std::lock_guard lock(m_logLock);
            m_simLog.push_back(line);
        };
        m_sim = std::make_unique<sim::CSimulator>(options);
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
        std::filesystem::remove(PortsDir() + "/com" + std::to_string(kPort));
        ASSERT_TRUE(m_sim->CreateLink(PortsDir() + "/com" + std::to_string(kPort), &error))
            << error;

        const QString target = Target();
        if (target.isEmpty()) {
            GTEST_SKIP() << "no archive server (run under tests/archive/with-postgres.sh)";
        }
        m_frame = std::make_unique<CMainFrame>(kPort, 9600, AppDir());
        ASSERT_TRUE(g_pDeviceLink->IsPortOpen());
        auto keeper = std::make_unique<CArchiveKeeper>(target, QString::fromStdString(AppDir()));
        const ArchiveStatus opened = keeper->Open();
        ASSERT_TRUE(opened) << opened.ErrorText().toStdString();
        m_frame->SetArchive(std::move(keeper));
        ASSERT_NE(m_frame->GetArchive(), nullptr);
        m_frame->GetArchive()->SetDownloadTiming({300, 400});
        m_frame->GetConsoleView()->OnInitialUpdate();
        m_frame->OnConnect();
        ASSERT_TRUE(QTest::qWaitFor([] { return g_pDeviceLink->IsConnected(); }, 5000));
    }
    void TearDown() override {
        m_frame.reset();
        if (m_sim) {
            m_sim->Stop();
        }
    }

    // The archive the window keeps measurements in: a file in the application folder.
    virtual QString Target() const { return ArchiveFileIn(QString::fromStdString(AppDir())); }

    CArchive& Archive() const { return *m_frame->GetArchive()->Keeper()->Archive(); }

    // Runs 下载全部记录 to its end and returns the closing message.
    QString DownloadAll(int timeoutMs = 60000) {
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
            return QStringLiteral("(no end)");
        }
        return m_boxes.Boxes().back().text;
    }

    // 下载全部记录 of 100 records twice (the second adds none), then a live run adds one.
    void DownloadTwiceThenMeasure() {
        m_sim->WithInstrument(
            [](sim::CInstrument& instrument) { instrument.FillSampleRecords(100); });

        EXPECT_EQ(DownloadAll(), QStringLiteral("已下载 100 条，0 条无应答（其中新增 100 条）"));
        EXPECT_EQ(Archive().Count(), 100);
        const auto records = Rows(Archive().Fetch({}, {}, 0, 1000));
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
        QTest::mouseClick(view->m_btnStart, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Archive().Count() == 101; }, 20000));
        const auto newest = Rows(Archive().Fetch({}, {ArchiveSortKey::MeasuredAt, true}, 0, 200));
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

    // The index and record requests the simulator received, in order.
    std::vector<int> Requests() {
        std::lock_guard lock(m_logLock);
        std::vector<int> requests;
        for (const std::string& line : m_simLog) {
            std::istringstream hex(line.rfind("rx ", 0) == 0 ? line.substr(3) : std::string());
            std::vector<unsigned> frame;
            unsigned value = 0;
            while (hex >> std::hex >> value) {
                frame.push_back(value);
            }
            if (frame.size() > 3 && frame[1] == 0xc1) {
                requests.push_back(kIndexRequest);
            } else if (frame.size() > 3 && frame[1] == 0xc4) {
                requests.push_back(static_cast<int>(frame[3]));
            }
        }
        return requests;
    }

    BoxRecorder m_boxes;
    std::mutex m_logLock;
    std::vector<std::string> m_simLog;  // written on the simulator's thread
    std::unique_ptr<sim::CSimulator> m_sim;
    std::unique_ptr<CMainFrame> m_frame;
};

// The whole road into a team's PostgreSQL archive.
class ArchiveServerDownloadTest : public ArchiveDownloadTest {
protected:
    QString Target() const override {
        const QString url = QString::fromStdString(TestServerUrl());
        if (!url.isEmpty()) {
            EmptyArchive(url);  // each test starts from an empty table
        }
        return url;
    }
};

// The download's fault table, the same as quorix-cli's: the same counts, the same requests.
class ArchiveDownloadFault : public ArchiveDownloadTest,
                             public testing::WithParamInterface<DownloadFault> {};

TEST_P(ArchiveDownloadFault, GivesTheTablesCounts) {
    const DownloadFault& fault = GetParam();
    m_sim->WithInstrument([&](sim::CInstrument& instrument) {
        instrument.FillSampleRecords(static_cast<size_t>(fault.records));
    });
    for (int i = 0; i < fault.damagedIndexEntries; ++i) {
        m_sim->CorruptNext(sim::Corruption::NoEndByte, 0x1c);
    }
    for (int i = 0; i < fault.silencedRecordRequests; ++i) {
        m_sim->SilenceNext(0xc4);
    }
    if (fault.hangUpOnRecordRequest) {
        m_sim->HangUpOn(0xc4);
    }
    // quorix-cli's waits in its table (--timeout 1): an answer late on a loaded machine is
    // not taken for silence. 取消 comes while the first record request waits.
    m_frame->GetArchive()->SetDownloadTiming({1000, fault.cancelOnRecordRequest ? 60000 : 1000});
    const std::size_t before = m_boxes.Boxes().size();
    m_frame->GetArchive()->OnDownloadAll();
    if (fault.cancelOnRecordRequest) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Requests().size() == 2; }, 10000));
        auto* progress = m_frame->findChild<QProgressDialog*>();
        ASSERT_NE(progress, nullptr);
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    }
    QString end;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (std::size_t i = before; i < m_boxes.Boxes().size(); ++i) {
                if (m_boxes.Boxes()[i].text.contains(QStringLiteral("已下载"))) {
                    end = m_boxes.Boxes()[i].text;
                    return true;
                }
            }
            return false;
        },
        30000));

    using End = CMemoryDownload::End;
    EXPECT_TRUE(end.contains(QStringLiteral("已下载 %1 条，%2 条无应答（其中新增 %3 条）")
                                 .arg(fault.downloaded)
                                 .arg(fault.unanswered)
                                 .arg(fault.added)))
        << end.toStdString();
    EXPECT_EQ(end.startsWith(QStringLiteral("下载已取消。")), fault.end == End::Cancelled)
        << end.toStdString();
    EXPECT_EQ(end.contains(QStringLiteral("与仪器的连接已断开")), fault.end == End::LineLost)
        << end.toStdString();
    EXPECT_EQ(end.contains(QStringLiteral("记录索引两次传输出错")), fault.end == End::IndexDamaged)
        << end.toStdString();
    EXPECT_EQ(end.contains(QStringLiteral("%1 条记录未列出").arg(fault.notListed)),
              fault.notListed > 0)
        << end.toStdString();
    EXPECT_EQ(Archive().Count(), fault.added);
    std::vector<int> numbers;
    for (const ArchiveEntry& e : Rows(Archive().Fetch({}, {}, 0, 100))) {
        numbers.push_back(e.recordNumber.value_or(-1));
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, fault.numbers);
    EXPECT_EQ(Requests(), fault.requests);
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiveDownloadFault, testing::ValuesIn(DownloadFaults()),
                         [](const testing::TestParamInfo<DownloadFault>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ArchiveDownloadTest, EveryRecordOnceAndALiveRunAddsOne) {
    DownloadTwiceThenMeasure();
}

TEST_F(ArchiveServerDownloadTest, EveryRecordOnceAndALiveRunAddsOne) {
    DownloadTwiceThenMeasure();
}

TEST_F(ArchiveDownloadTest, UnansweredRecordIsAskedOnceMoreThenSkipped) {
    m_sim->WithInstrument([](sim::CInstrument& instrument) { instrument.FillSampleRecords(5); });
    // Record 1: no answer twice (skipped); record 2: no answer once (the repeat is answered).
    for (int i = 0; i < 3; ++i) {
        m_sim->SilenceNext(0xc4);
    }
    EXPECT_EQ(DownloadAll(), QStringLiteral("已下载 4 条，1 条无应答（其中新增 4 条）"));
    EXPECT_EQ(Archive().Count(), 4);

    // The skipped one comes with the next download, the others are known.
    EXPECT_EQ(DownloadAll(), QStringLiteral("已下载 5 条，0 条无应答（其中新增 1 条）"));
    EXPECT_EQ(Archive().Count(), 5);
}

TEST_F(ArchiveDownloadTest, ARecordReadByHandIsKnownAndAnArchivedOneOpensInThePanel) {
    m_sim->WithInstrument([](sim::CInstrument& instrument) { instrument.FillSampleRecords(5); });
    ASSERT_TRUE(DownloadAll().startsWith(QStringLiteral("已下载 5 条")));
    CQuorixView* view = m_frame->GetConsoleView();

    // A record the console reads after a click is kept too, and only once.
    for (const ArchiveEntry& e : Rows(Archive().Fetch({}, {}, 0, 10))) {
        if (e.recordNumber == 3) {
            ASSERT_TRUE(Archive().Remove({e.id}));
        }
    }
    ASSERT_EQ(Archive().Count(), 4);
    for (int read = 0; read < 2; ++read) {
        view->ShowScreen(QString());
        g_pDeviceLink->ReadHistoryRecord(3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->m_strScreen.contains("Zx="); }, 5000));
        EXPECT_EQ(Archive().Count(), 5) << "read " << read;
    }

    // 测量档案: the newest measurement shown in the console's panel.
    m_frame->GetArchive()->OnOpenArchive();
    auto* window = m_frame->findChild<CArchiveWindow*>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    window->Table()->setCurrentIndex(window->Model()->index(0, 0));
    window->OnShowSelected();
    const ArchiveEntry newest = Rows(Archive().Fetch({}, {}, 0, 1)).front();
    EXPECT_EQ(view->m_strScreen, ArchiveEntryScreen(newest));
    EXPECT_TRUE(view->m_strScreen.startsWith(QStringLiteral("     ")));
    window->close();
}

TEST_F(ArchiveDownloadTest, AnEmptyInstrumentEndsAfterTheIndexWait) {
    EXPECT_EQ(DownloadAll(), QStringLiteral("已下载 0 条，0 条无应答（其中新增 0 条）"));
    EXPECT_EQ(Archive().Count(), 0);
}

TEST_F(ArchiveDownloadTest, ACableHungUpMidwayStopsWithASoundArchive) {
    m_sim->WithInstrument([](sim::CInstrument& instrument) { instrument.FillSampleRecords(20); });
    m_sim->HangUpOn(0xc4, 5);  // the sixth record request pulls the cable
    m_frame->GetArchive()->OnDownloadAll();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !m_frame->GetArchive()->Download()->IsRunning(); }, 30000));
    ASSERT_FALSE(m_boxes.Boxes().empty());
    const QString end = m_boxes.Boxes().back().text;
    const qint64 kept = Archive().Count().Value();
    EXPECT_GE(kept, 5);
    EXPECT_LT(kept, 20);
    EXPECT_EQ(Archive().IntegrityCheck(), QStringLiteral("ok"));
    // The records not read count as unanswered; the operator learns the line is gone.
    EXPECT_TRUE(
        end.startsWith(QStringLiteral("已下载 %1 条，%2 条无应答").arg(kept).arg(20 - kept)))
        << end.toStdString();
    EXPECT_TRUE(end.contains(QStringLiteral("与仪器的连接已断开"))) << end.toStdString();
}

TEST_F(ArchiveDownloadTest, CancelStopsAndKeepsWhatCame) {
    m_sim->WithInstrument([](sim::CInstrument& instrument) { instrument.FillSampleRecords(100); });
    CHistoryDownload* download = m_frame->GetArchive()->Download();
    // The progress dialog's 取消, clicked as an operator's click comes, through the event
    // loop, once the third record is in and while the others still flow: the dialog's update
    // of a record must not take the click and lose itself under its own feet.
    bool clicked = false;
    QObject::connect(download, &CHistoryDownload::Progress, m_frame.get(), [&](int done, int) {
        if (done >= 3 && !clicked) {
            clicked = true;
            QMetaObject::invokeMethod(
                m_frame.get(),
                [this] {
                    auto* progress = m_frame->findChild<QProgressDialog*>();
                    ASSERT_NE(progress, nullptr);
                    ASSERT_TRUE(progress->isVisible());
                    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
                },
                Qt::QueuedConnection);
        }
    });
    m_frame->GetArchive()->OnDownloadAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !m_boxes.Boxes().empty() && m_boxes.Boxes().back().text.contains("已取消"); },
        20000));
    // The instrument still answers the request that was out; that record is the cancelled
    // download's, neither shown on the panel nor kept: the archive holds what the summary says.
    QTest::qWait(500);
    const qint64 kept = Archive().Count().Value();
    EXPECT_GE(kept, 3);
    EXPECT_LT(kept, 100);
    EXPECT_TRUE(m_boxes.Boxes().back().text.contains(QStringLiteral("已下载 %1 条").arg(kept)))
        << m_boxes.Boxes().back().text.toStdString();
    EXPECT_FALSE(m_frame->GetConsoleView()->m_strScreen.contains(QStringLiteral("Zx=")));
    EXPECT_FALSE(download->IsRunning());
    EXPECT_EQ(m_frame->findChild<QProgressDialog*>(), nullptr);
}

}  // namespace

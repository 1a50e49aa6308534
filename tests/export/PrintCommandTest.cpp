// The print command of the main window while LibreOffice hangs (stopped with SIGSTOP): the
// command returns at once, the clock runs, the instrument's frames are shown, a second print is
// refused, and closing the window ends the program at once and tells the instrument. And
// LibreOffice made ready once a record is shown, ended with the window when it showed nothing.

#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QToolBar>

#include "app/MainFrame.h"
#include "app/Resource.h"
#include "console/QuorixView.h"
#include "export/OfficeWarmup.h"
#include "export/PrintJob.h"
#include "tests/app/AppTestSupport.h"
#include "tests/export/OfficeFixture.h"

namespace {

QAction* ToolBarAction(const CMainFrame& frame, int nCommand) {
    for (QAction* action : frame.GetToolBar()->actions()) {
        if (action->data().toInt() == nCommand) {
            return action;
        }
    }
    return nullptr;
}

// A progress frame of a run: 4.9 A, 50.0 Hz, 0.500 Ω (the first one shows 5 %).
const Bytes kProgressFrame = {0x24, 0xcb, 0x0c, 0x14, 0xae, 0x9f, 0x40, 0x00, 0x00,
                              0x48, 0x42, 0x6f, 0x12, 0x03, 0x3a, 0x00, 0x2a};

TEST_F(AppFixture, PrintWhileLibreOfficeHangsKeepsTheWindowWorking) {
    OfficeEnvironment office;
    office.Prepare();
    PtyPair com1(PortsDir(), 1);
    com1.SetIdle(ProcessEvents);
    BoxRecorder boxes;
    auto frame = std::make_unique<CMainFrame>(1, 9600, AppDir());
    frame->show();
    QAction* print = ToolBarAction(*frame, ID_PRINT_RECORD);
    ASSERT_NE(print, nullptr);

    // A first print starts LibreOffice, which then stops answering.
    print->trigger();
    CPrintJob* job = frame->GetPrintJob();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(WaitFor([job] { return !job->IsRunning(); }, 120000));
    ASSERT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text.toStdString();
    ASSERT_FALSE(office.OfficeProcesses().empty());
    office.Signal(SIGSTOP);

    QElapsedTimer timer;
    timer.start();
    print->trigger();
    EXPECT_LT(timer.elapsed(), 2000) << "the print command waited for LibreOffice";
    ASSERT_TRUE(job->IsRunning());
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("正在启动 LibreOffice…"));

    // The clock ticks.
    const QString clock = frame->GetPaneText(frame->m_nPaneTime);
    EXPECT_TRUE(WaitFor([&] { return frame->GetPaneText(frame->m_nPaneTime) != clock; }, 5000))
        << "the clock stopped";
    // A frame of the instrument is shown.
    com1.Write(kProgressFrame);
    EXPECT_TRUE(WaitFor(
        [&] { return frame->GetConsoleView()->m_strScreen.contains(QStringLiteral("测试中……5%")); },
        5000))
        << frame->GetConsoleView()->m_strScreen.toStdString();
    // Pressing 打印 again is refused with a message.
    print->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("LibreOffice 正在启动")));
    EXPECT_TRUE(job->IsRunning());

    // Closing does not wait for the helper, and the instrument hears of it.
    const qint64 helper = job->HelperProcessId();
    ASSERT_GT(helper, 0);
    timer.restart();
    EXPECT_TRUE(frame->close());
    frame.reset();
    EXPECT_LT(timer.elapsed(), 3000) << "closing waited for the helper";
    EXPECT_EQ(com1.Read(kDisconnectFrame.size()), kDisconnectFrame);
    EXPECT_NE(kill(static_cast<pid_t>(helper), 0), 0) << "the helper runs on";
}

// A result frame (0xdb): four floats of 1.0, then the date 2025-03-09 08:05:second.
Bytes ResultFrame(uint8_t second) {
    Bytes frame = {0x24, 0xdb, 0x16};
    for (int i = 0; i < 4; ++i) {
        frame.insert(frame.end(), {0x00, 0x00, 0x80, 0x3f});
    }
    frame.insert(frame.end(), {25, 3, 9, 8, 5, second, 0x00, 0x2a});
    return frame;
}

TEST_F(AppFixture, RecordShownPreparesLibreOfficeOnceAndClosingEndsItUnused) {
    OfficeEnvironment office;
    office.Prepare();
    PtyPair com1(PortsDir(), 1);
    com1.SetIdle(ProcessEvents);
    BoxRecorder boxes;
    auto frame = std::make_unique<CMainFrame>(1, 9600, AppDir());
    frame->SetPrintPreparation(true);
    frame->show();
    CQuorixView* view = frame->GetConsoleView();

    // A screen that is no record prepares nothing.
    com1.Write(kProgressFrame);
    ASSERT_TRUE(WaitFor([&] { return view->m_strScreen.contains(QStringLiteral("5%")); }, 5000));
    Wait(1000);
    EXPECT_TRUE(frame->GetPrintJob() == nullptr || !frame->GetPrintJob()->Warmup()->WasStarted());
    EXPECT_TRUE(office.OfficeProcesses().empty());

    // A result: LibreOffice is started in the background while the window goes on (no pause
    // of its event loop longer than a tenth of the start of LibreOffice).
    com1.Write(ResultFrame(7));
    ASSERT_TRUE(WaitFor([&] { return frame->GetPrintJob() != nullptr; }, 5000));
    COfficeWarmup* warmup = frame->GetPrintJob()->Warmup();
    ASSERT_TRUE(warmup->IsRunning());
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestPause = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
    ticks.start(10);
    ASSERT_TRUE(WaitFor([&] { return !warmup->IsRunning(); }, 60000));
    ticks.stop();
    EXPECT_LT(longestPause, 1000) << "the window waited for the preparation";
    EXPECT_TRUE(warmup->StartedOffice());
    EXPECT_FALSE(office.OfficeProcesses().empty());

    // Further records prepare nothing again.
    const QString shown = view->m_strScreen;
    com1.Write(ResultFrame(8));
    ASSERT_TRUE(WaitFor([&] { return view->m_strScreen != shown; }, 5000));
    EXPECT_FALSE(warmup->IsRunning());
    EXPECT_TRUE(boxes.Boxes().empty());

    // Closing takes a moment, and the LibreOffice nobody has seen goes with the window.
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(frame->close());
    frame.reset();
    EXPECT_LT(timer.elapsed(), 3000) << "closing waited for LibreOffice";
    EXPECT_EQ(com1.Read(kDisconnectFrame.size()), kDisconnectFrame);
    EXPECT_TRUE(WaitFor([&] { return office.OfficeProcesses().empty(); }, 60000))
        << "the unused LibreOffice outlives the window";
}

}  // namespace

// The print command of the main window while LibreOffice hangs (stopped with SIGSTOP): the
// command returns at once, the clock runs, the instrument's frames are shown, a second print is
// refused, and closing the window ends the program at once and tells the instrument.

#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QToolBar>

#include "app/MainFrame.h"
#include "app/Resource.h"
#include "console/QuorixView.h"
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

}  // namespace

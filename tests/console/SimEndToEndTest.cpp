// The console against the instrument simulator on a pseudo-terminal: whole runs, the
// instrument's save and history, and injected line and instrument faults.

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "console/FwNumEdt.h"
#include "sim/Simulator.h"
#include "tests/console/ConsoleLine.h"

namespace {

// The link file is named com43 inside the temporary folder, and OpenPort(kPort) must resolve to
// that same name through QUORIX_PORTS_DIR, so both uses must keep one number.
constexpr int kPort = 43;
// The simulator's clock always returns this value, so every result and history timestamp is
// expected to read exactly "2025-03-09 08:05:07".
const sim::DateTime kNow = {25, 3, 9, 8, 5, 7};
// This is the idle screen shown after returning from a result or an error. It is compared exactly,
// including its leading CRLF padding.
const QString kTitle = QStringLiteral("\r\n\r\n\r\n       viroder\r\n           测试仪");
// This screen is shown right after clearing the history and is later replaced by kTitle.
const QString kCleared = QStringLiteral("\r\n\r\n\r\n     下位机历史数据已清空");

class SimEndToEnd : public ::testing::Test {
protected:
    // The order matters: the simulator is started and its link created before the port folder is
    // exported, and that happens before the link opens the port. SetUp ends only after the
    // handshake has enabled Start and read the device number, so no test clicks into a
    // half-connected console.
    void SetUp() override {
        TestApp();
        sim::SimOptions options;
        options.instant = true;
        options.seed = 7;
        // A fixed clock makes the timestamps comparable as exact strings instead of patterns.
        options.clock = [] { return kNow; };
        m_sim = std::make_unique<sim::CSimulator>(options);
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_sim->CreateLink(
            QDir(m_dir.path()).filePath(QStringLiteral("com%1").arg(kPort)).toStdString(), &error))
            << error;
        // The console looks up port numbers in this folder, so OpenPort(kPort) reaches the link to
        // the simulator rather than a real serial device.
        qputenv("QUORIX_PORTS_DIR", m_dir.path().toLocal8Bit());

        m_view = std::make_unique<CQuorixView>();
        m_owner = std::make_unique<CLineOwner>(m_view.get());
        m_link = std::make_unique<CDeviceLink>(m_owner.get());
        ASSERT_TRUE(m_link->OpenPort(kPort, 9600));
        // The global pointer is set to this test's link so code reaching the link globally talks
        // to this simulator. TearDown clears it first.
        g_pDeviceLink = m_link.get();
        m_view->m_pReceiver = &m_owner->m_receiver;
        m_view->OnInitialUpdate();
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        m_link->Connect();
        ASSERT_TRUE(WaitFor([&] { return m_view->m_btnStart->isEnabled(); }));
        ASSERT_EQ(m_view->m_editDevice->text(), QStringLiteral("QX000001"));
    }
    // The teardown order reverses SetUp: drop the global, close the port and destroy the view.
    // Then flush the events this queued while the simulator behind the link still runs, and stop
    // the simulator last.
    void TearDown() override {
        g_pDeviceLink = nullptr;
        if (m_link) {
            m_link->ClosePort();
        }
        m_view.reset();
        QCoreApplication::processEvents();
        if (m_sim) {
            m_sim->Stop();
        }
        qunsetenv("QUORIX_PORTS_DIR");
    }

    QTableWidget* List() const { return m_view->m_listHistory; }
    // This needs exact equality with the whole screen string; a caller can lengthen the wait, as
    // the clear test does.
    bool ScreenIs(const QString& text, int timeoutMs = 5000) {
        return WaitFor([&] { return m_view->m_strScreen == text; }, timeoutMs);
    }
    // Runs a measurement with the console's current choices up to its result screen.
    bool MeasureToResult() {
        // It waits for both Save being enabled and an "Rx=" line, so it returns true only once the
        // finished result screen is up.
        QTest::mouseClick(m_view->m_btnStart, Qt::LeftButton);
        return WaitFor(
            [&] { return m_view->m_btnSave->isEnabled() && m_view->m_strScreen.contains("Rx="); });
    }
    void ClickRow(int row, Qt::MouseButton button) {
        // visualItemRect is in viewport coordinates, so the click targets the viewport at the
        // centre of the row's first cell.
        const QRect rect = List()->visualItemRect(List()->item(row, 0));
        QTest::mouseClick(List()->viewport(), button, {}, rect.center());
    }
    bool Upload(int rows) {
        QTest::mouseClick(m_view->m_btnUpload, Qt::LeftButton);
        // The index entries may come one by one: wait until the list is complete and calm.
        if (!WaitFor([&] { return List()->rowCount() == rows; })) {
            return false;
        }
        // The list may briefly match the count before late entries arrive. A short pause and a
        // second check make sure the count has stayed put.
        QTest::qWait(100);
        return List()->rowCount() == rows;
    }
    size_t StoredRecords() {
        // This reads the instrument's own record store through the simulator, independent of what
        // the console's list shows.
        return m_sim->WithInstrument([](sim::CInstrument& i) { return i.m_records.size(); });
    }

    QTemporaryDir m_dir;
    std::unique_ptr<sim::CSimulator> m_sim;
    std::unique_ptr<CQuorixView> m_view;
    std::unique_ptr<CLineOwner> m_owner;
    std::unique_ptr<CDeviceLink> m_link;
};

// The measured values are the simulator's; their lines are checked by their form.
void ExpectResultLines(const QString& screen, const QString& header, int indent,
                       const QString& second, const QString& f1, const QString& f2,
                       const QString& time) {
    // A result screen has 11 lines: header, blank, five value lines, f1, f2, blank and a time
    // indented by four spaces. The ASSERT returns early so the indexing below never overruns.
    const QStringList lines = screen.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 11) << screen.toStdString();
    // A live result indents its values by 9 spaces and a recalled record by 8; the regex anchors
    // make the indent exact.
    const QString blanks(indent, QLatin1Char(' '));
    const QString number = QStringLiteral("-?[0-9]+\\.[0-9]+");
    EXPECT_EQ(lines[0], header);
    EXPECT_EQ(lines[1], QString());
    const QStringList forms = {
        "Rx=" + number + "(k|m)?Ω", "Zx=" + number + "(k|m)?Ω", second,
        "Ix=" + number + "A",       "φ=" + number + "°",
    };
    for (int i = 0; i < forms.size(); ++i) {
        const QRegularExpression form(QStringLiteral("^") + blanks + forms[i] + "$");
        EXPECT_TRUE(form.match(lines[2 + i]).hasMatch()) << lines[2 + i].toStdString();
    }
    EXPECT_EQ(lines[7], blanks + "f1=" + f1);
    EXPECT_EQ(lines[8], blanks + "f2=" + f2);
    EXPECT_EQ(lines[9], QString());
    EXPECT_EQ(lines[10], "    " + time);
}

TEST_F(SimEndToEnd, WholeMeasurementToItsResult) {
    ASSERT_TRUE(MeasureToResult());
    ExpectResultLines(m_view->m_strScreen, QStringLiteral("     接地阻抗/3A/双频"), 9,
                      QStringLiteral("Vx=-?[0-9]+\\.[0-9]+m?V"), QStringLiteral("45.00Hz"),
                      QStringLiteral("55.00Hz"), QStringLiteral("2025-03-09 08:05:07"));
    // No progress entries may remain once the result is shown.
    EXPECT_EQ(m_owner->m_receiver.ProgressCount(), 0);
    EXPECT_TRUE(m_view->m_btnStart->isEnabled());
    EXPECT_TRUE(m_view->m_btnPrint->isEnabled());

    // On the result screen Start serves as "return" and restores the title and its start label.
    QTest::mouseClick(m_view->m_btnStart, Qt::LeftButton);  // return
    EXPECT_TRUE(ScreenIs(kTitle));
    EXPECT_EQ(m_view->m_btnStart->text(), QStringLiteral("开始测量"));
}

TEST_F(SimEndToEnd, SaveThenShowTheStoredRecord) {
    ASSERT_TRUE(MeasureToResult());
    QTest::mouseClick(m_view->m_btnSave, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return List()->rowCount() == 1; }));
    // Saving leaves the result on screen rather than clearing it.
    EXPECT_EQ(m_view->m_strScreen.isEmpty(), false);
    EXPECT_EQ(StoredRecords(), 1u);
    // The used count is printed with three digits, so one record reads 001.
    EXPECT_EQ(m_view->m_staticHistoryCount->text(), QStringLiteral("可存100条     已用001条"));
    EXPECT_EQ(List()->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(List()->item(0, 1)->text(), QStringLiteral("2025-03-09 08:05:07"));
    EXPECT_FALSE(m_view->m_btnPrint->isEnabled());
    EXPECT_FALSE(m_view->m_btnSave->isEnabled());

    // Showing a stored row must overwrite whatever was typed with the record's own device, tester
    // and location.
    m_view->m_editDevice->setText(QStringLiteral("typed"));
    ClickRow(0, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return m_view->m_btnPrint->isEnabled(); }));
    ExpectResultLines(m_view->m_strScreen, QStringLiteral("     接地阻抗/3A/双频"), 8,
                      QStringLiteral("Vx=-?[0-9]+\\.[0-9]+m?V"), QStringLiteral("45.00Hz"),
                      QStringLiteral("55.00Hz"), QStringLiteral("2025-03-09 08:05:07"));
    EXPECT_EQ(m_view->m_editDevice->text(), QStringLiteral("QX000001"));
    EXPECT_EQ(m_view->m_editTester->text(), QStringLiteral("Tester 1"));
    EXPECT_EQ(m_view->m_editLocation->text(), QStringLiteral("Site A"));
}

TEST_F(SimEndToEnd, DeleteAfterYesOnlyAndClearAll) {
    m_sim->WithInstrument([](sim::CInstrument& i) { i.FillSampleRecords(3); });
    ASSERT_TRUE(Upload(3));

    // Answering No must cancel the delete; the single box confirms that a right click asks before
    // deleting.
    BoxRecorder boxes(BoxAnswer::No);
    ClickRow(1, Qt::RightButton);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // An upload is used here to show that the instrument still holds all three records.
    ASSERT_TRUE(Upload(3));  // a round trip: the instrument still holds three
    EXPECT_EQ(StoredRecords(), 3u);

    boxes.SetAnswer(BoxAnswer::Yes);
    ClickRow(1, Qt::RightButton);
    // 0x3c reloads the index: two rows remain, numbered 1 and 2.
    ASSERT_TRUE(WaitFor([&] { return StoredRecords() == 2u && List()->rowCount() == 2; }));
    EXPECT_EQ(List()->item(1, 0)->text(), QStringLiteral("2"));

    QTest::mouseClick(m_view->m_btnClear, Qt::LeftButton);
    // The count stays at two: the earlier two deletes each asked once, and clearing asks nothing.
    EXPECT_EQ(boxes.Boxes().size(), 2u);  // no question for clearing
    EXPECT_TRUE(ScreenIs(kCleared));
    EXPECT_EQ(List()->rowCount(), 0);
    EXPECT_TRUE(List()->isHidden());
    EXPECT_EQ(StoredRecords(), 0u);
    // The cleared screen comes first, so the title may take longer to return; hence the doubled
    // timeout.
    EXPECT_TRUE(ScreenIs(kTitle, 10000));
}

TEST_F(SimEndToEnd, GarbageAndCorruptedFramesOnTheLine) {
    // Garbage is set to 7 for one whole run, then reset to 0 so the later corruption cases see a
    // clean line.
    m_sim->SetGarbage(7);
    ASSERT_TRUE(MeasureToResult());
    QTest::mouseClick(m_view->m_btnStart, Qt::LeftButton);  // return
    ASSERT_TRUE(ScreenIs(kTitle));
    m_sim->SetGarbage(0);

    // The preparing frame loses its end byte: the rest of the run still comes through.
    m_sim->CorruptNext(sim::Corruption::NoEndByte, 0xbb);
    ASSERT_TRUE(MeasureToResult());
    QTest::mouseClick(m_view->m_btnStart, Qt::LeftButton);
    ASSERT_TRUE(ScreenIs(kTitle));

    // A changed payload byte is shown as the instrument said it.
    m_sim->CorruptNext(sim::Corruption::ChangeByte, 0xdb);
    ASSERT_TRUE(MeasureToResult());
    // Only the header and blank line are checked, since the changed byte alters an unpredictable
    // value.
    EXPECT_TRUE(m_view->m_strScreen.startsWith(QStringLiteral("     接地阻抗/3A/双频\r\n\r\n")));
}

TEST_F(SimEndToEnd, InstrumentFailuresLeaveTheConsoleUsable) {
    // After a failed measurement, Start stays enabled and acts as "return" to the title.
    m_sim->FailNextMeasurement();
    QTest::mouseClick(m_view->m_btnStart, Qt::LeftButton);
    ASSERT_TRUE(ScreenIs(QStringLiteral("\r\n\r\n       采样通信失败\r\n   请将仪器关机重启！")));
    ASSERT_TRUE(m_view->m_btnStart->isEnabled());
    QTest::mouseClick(m_view->m_btnStart, Qt::LeftButton);  // return
    ASSERT_TRUE(ScreenIs(kTitle));

    // The code handed to the simulator appears verbatim as ErrCode:0xb3 on the error screen.
    m_sim->PowerErrorNext(0xb3);
    QTest::mouseClick(m_view->m_btnStart, Qt::LeftButton);
    ASSERT_TRUE(ScreenIs(QStringLiteral(
        "\r\n\r\n          电源错误\r\n          ErrCode:0xb3\r\n          请重新测试！")));
    ASSERT_TRUE(m_view->m_btnStart->isEnabled());
    QTest::mouseClick(m_view->m_btnStart, Qt::LeftButton);
    ASSERT_TRUE(ScreenIs(kTitle));

    // Power mode: on, then a communication failure of the power source, then a clean run.
    m_view->m_comboItem->setCurrentIndex(1);
    emit m_view->m_comboItem->activated(1);
    m_sim->FailNextPowerOn();
    QTest::mouseClick(m_view->m_btnStart, Qt::LeftButton);
    ASSERT_TRUE(
        ScreenIs(QStringLiteral("\r\n\r\n\r\n       电源通信失败\r\n   请将仪器关机重启！")));
    // After the power source's failure the button stays in its switch-off role, so the next click
    // switches off.
    EXPECT_EQ(m_view->m_btnStart->text(), QStringLiteral("关闭电源"));
    QTest::mouseClick(m_view->m_btnStart, Qt::LeftButton);  // switch off
    ASSERT_TRUE(WaitFor([&] { return m_view->m_btnStart->text() == QStringLiteral("开启电源"); }));
    EXPECT_TRUE(ScreenIs(kTitle));

    // This clean run in power mode must show the output message under a power-mode,
    // single-frequency header.
    QTest::mouseClick(m_view->m_btnStart, Qt::LeftButton);
    EXPECT_TRUE(
        WaitFor([&] { return m_view->m_strScreen.contains(QStringLiteral("电源输出中")); }));
    EXPECT_TRUE(m_view->m_strScreen.startsWith(QStringLiteral("     电源模式/3A/单频\r\n")));
}

}  // namespace

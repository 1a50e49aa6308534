// 生成报告 in the archive window: the dialog's answers, the save dialog's name, the report
// written from the selected rows, the organisation and number kept, a bad limit refused, the
// window kept responsive while a long report is written; and the trend of resistivity runs.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/archive/ArchiveTableModel.h"
#include "app/archive/ArchiveWindow.h"
#include "app/archive/ReportDialog.h"
#include "app/archive/TrendChart.h"
#include "platform/FileDialog.h"
#include "settings/ReportSettings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace {

// Runs the pdftotext tool with -layout and "-" as the output, so the report's text arrives on
// standard output and can be searched. A run longer than 60 s fails the expectation. Whatever
// reached standard output is still returned, which is empty if the tool never started.
QString PdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(60000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each test starts from an archive of six measurements at one place, one per day from 2024-05-01,
// and a shown archive window whose settings folder lies inside the temporary folder.
class ArchiveReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(m_dir.isValid());
        m_archive = OpenArchive(ArchiveFileIn(m_dir.path()));
        ASSERT_TRUE(m_archive);
        std::vector<ArchiveEntry> entries;
        // Entry i falls on day 1+i and holds 100+20·i Ω. So i = 5 gives 2024-05-06 at 200 Ω and i
        // = 4 gives 180 Ω, the two newest rows that the first test selects.
        for (int i = 0; i < 6; ++i) {
            entries.push_back(
                SampleEntry(QStringLiteral("北郊变电站"), Day(2024, 5, 1 + i), 100.0 + 20 * i));
        }
        ASSERT_EQ(m_archive->InsertAll(entries), 6);
        m_window = std::make_unique<CArchiveWindow>(m_archive.get());
        // Settings go to a subfolder of the temporary folder. What a report stores there can then
        // be read back through the same path by LoadOrganisation and ReportSettingsPath.
        m_window->SetSettingsFolder(Settings());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // Every save dialog the window asks for is answered by this responder. It records the
        // request, so a test can check the proposed name, and returns m_answer, which stays empty
        // unless a test sets it. The responder that was in place before is kept for TearDown.
        m_previousDialog = SetSaveFileResponder([this](const SaveFileRequest& request) {
            m_requests.push_back(request);
            return m_answer;
        });
    }
    // Puts back the earlier responder, so later tests get the save dialog as before.
    void TearDown() override { SetSaveFileResponder(m_previousDialog); }
    std::string Settings() const { return m_dir.path().toStdString() + "/settings"; }

    QTemporaryDir m_dir;
    std::unique_ptr<CArchive> m_archive;
    std::unique_ptr<CArchiveWindow> m_window;
    SaveFileResponder m_previousDialog;
    std::vector<SaveFileRequest> m_requests;
    QString m_answer;
};

TEST_F(ArchiveReportTest, SelectedRowsBecomeAReportWithTheDialogsAnswers) {
    // Newest first: rows 0 and 1 are the measurements of 05-06 (200 Ω) and 05-05 (180 Ω).
    m_window->Table()->selectRow(0);
    m_window->Table()->selectionModel()->select(
        m_window->Model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The chosen name has no extension, and the file is later expected at this name with ".pdf"
    // added.
    m_answer = m_dir.filePath(QStringLiteral("chosen"));
    QString told;
    // The handler acts on the report dialog once it is shown modally. It reads the text of the
    // dialog's first QLabel, fills organisation, limit (190) and remark, then clicks the make
    // button.
    OnNextModal<CReportDialog>([&told](CReportDialog* dialog) {
        told = dialog->findChild<QLabel*>()->text();
        dialog->m_editOrganisation->setText(QStringLiteral("华东电力试验研究院"));
        dialog->m_editLimit->setText(QStringLiteral("190"));
        dialog->m_editRemark->setPlainText(QStringLiteral("天气晴"));
        QTest::mouseClick(dialog->m_btnMake, Qt::LeftButton);
    });
    BoxRecorder boxes;
    boxes.Answer(BoxAnswer::No);  // not opened now
    m_window->OnReport();

    EXPECT_EQ(told, QStringLiteral("报告包含选中的 2 条测量。"));
    ASSERT_EQ(m_requests.size(), 1u);
    // The proposed name joins the location and the date of the newest selected measurement, 05-06,
    // not the 05-05 one.
    EXPECT_EQ(m_requests[0].initialName, QStringLiteral("北郊变电站_2024-05-06.pdf"));
    const QString path = m_answer + QStringLiteral(".pdf");
    ASSERT_TRUE(QFile::exists(path));
    const QString text = PdfText(path);
    // The report number is today's date followed by a counter. This is the first report written
    // with these settings, so the counter is 001.
    const QString number = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + "-001";
    for (const QString& needle :
         {QStringLiteral("华东电力试验研究院"), QStringLiteral("北郊变电站"), number,
          QStringLiteral("180.0Ω"), QStringLiteral("200.0Ω"), QStringLiteral("天气晴")}) {
        EXPECT_TRUE(text.contains(needle)) << needle.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("160.0Ω")));  // not selected
    // 180 Ω passes the limit of 190 Ω, 200 Ω does not; rows in time order.
    EXPECT_LT(text.indexOf(QStringLiteral("180.0Ω")), text.indexOf(QStringLiteral("200.0Ω")));
    // The leading space matters because "合格" also sits inside "不合格". With the space, the search
    // finds only the stand-alone verdict of the 180 Ω row, which must come before the failing 200
    // Ω row.
    EXPECT_LT(text.indexOf(QStringLiteral(" 合格")), text.indexOf(QStringLiteral("不合格")));
    // The organisation typed in the dialog is stored in the settings folder for the next report.
    EXPECT_EQ(LoadOrganisation(Settings()), "华东电力试验研究院");
    ASSERT_EQ(boxes.Texts().size(), 1u);
    // The single box names the saved file. The check only looks at the start of the text, so
    // anything after the path is allowed.
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("报告已保存到 ") + path));
    EXPECT_TRUE(m_window->m_btnReport->isEnabled());
}

TEST_F(ArchiveReportTest, ABadLimitIsRefusedAndCancellingTakesNoNumber) {
    BoxRecorder boxes;
    bool stillOpen = false;
    QString told;
    OnNextModal<CReportDialog>([&](CReportDialog* dialog) {
        told = dialog->findChild<QLabel*>()->text();
        dialog->m_editLimit->setText(QStringLiteral("-0.5"));
        QTest::mouseClick(dialog->m_btnMake, Qt::LeftButton);
        // Read right after the click: a refused limit must leave the dialog open instead of
        // accepting it.
        stillOpen = dialog->isVisible();
        dialog->reject();
    });
    m_window->OnReport();  // no selection: every row of the filter
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(told, QStringLiteral("报告包含查找到的全部 6 条测量。"));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], QStringLiteral("接地阻抗限值应为大于 0 的数，单位 Ω，例如 0.5。"));
    EXPECT_TRUE(m_requests.empty());
    // Cancelling writes no report settings file, so no report number is used up and no
    // organisation is stored.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ReportSettingsPath(Settings()))));

    // Nothing found: told, no dialog.
    m_window->m_editText->setText(QStringLiteral("nowhere"));
    // OnFilterChanged is called directly so the filter takes effect before OnReport. "nowhere"
    // matches no row, so there is nothing to report.
    m_window->OnFilterChanged();
    m_window->OnReport();
    // Only a second message box is added; no further save request is made.
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[1],
              QStringLiteral("没有可以写进报告的测量：请选择测量，或改变查找条件。"));
}

TEST_F(ArchiveReportTest, TheWindowStaysResponsiveWhileALongReportIsWritten) {
    std::vector<ArchiveEntry> entries;
    // 3000 measurements, 600 s apart and all at 0.4 Ω under a 0.5 Ω limit, make a report long
    // enough to take noticeable time.
    for (int i = 0; i < 3000; ++i) {
        entries.push_back(
            SampleEntry(QStringLiteral("北郊变电站"), Day(2024, 1, 1).addSecs(i * 600LL), 0.4));
    }
    ReportOptions options;
    options.limitOhms = 0.5;
    const ReportDocument doc = BuildReport(entries, options);
    // The event loop's timer keeps its pace while the pages are painted on their thread.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    int ticks = 0;
    qint64 progressShownAt = -1;
    QTimer timer;
    // The 20 ms timer measures the event loop. It records the longest gap between two timeouts,
    // the number of ticks, and the first moment a visible progress dialog appears among the
    // window's children.
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
        ++ticks;
        auto* progress = m_window->findChild<QProgressDialog*>();
        if (progressShownAt < 0 && progress != nullptr && progress->isVisible()) {
            progressShownAt = clock.elapsed();
        }
    });
    timer.start();
    QString error;
    const QString path = m_dir.filePath(QStringLiteral("long.pdf"));
    // The call returns only when the writing ends. The timer can therefore tick meanwhile only if
    // the call keeps the event loop turning while it waits.
    ASSERT_EQ(WriteReportInBackground(m_window.get(), doc, ReportFormat::Pdf, path, &error),
              ReportOutcome::Written)
        << error.toStdString();
    const qint64 took = clock.elapsed();
    timer.stop();
    EXPECT_TRUE(QFile::exists(path));
    // A writing of `took` ms would allow took/20 ticks, and a quarter of that is required. For
    // example, 2000 ms needs at least 25 ticks.
    EXPECT_GE(ticks, static_cast<int>(took / 20 / 4)) << took << " ms";
    // A turn of the loop never waits for the writing (a tenth of a second as target).
    EXPECT_LT(longest, 1000) << took << " ms";
    // A writing that takes (or is foreseen to take) longer than half a second shows its
    // progress; a short one never does.
    if (took > 900) {
        // 900 ms rather than 500 is the bar here, so a writing close to the threshold does not
        // decide the test.
        EXPECT_GE(progressShownAt, 0) << took << " ms";
    }
    // Once the call has returned, no progress dialog is left among the window's children.
    EXPECT_EQ(m_window->findChild<QProgressDialog*>(), nullptr);

    // Only progressShownAt is checked for the three-row report, so longest and ticks are left as
    // they are.
    progressShownAt = -1;
    clock.restart();
    last = 0;
    timer.start();
    const ReportDocument small =
        BuildReport(std::vector<ArchiveEntry>(entries.begin(), entries.begin() + 3), options);
    ASSERT_EQ(WriteReportInBackground(m_window.get(), small, ReportFormat::Pdf, path, &error),
              ReportOutcome::Written);
    timer.stop();
    // The check applies only when the short writing finished within 300 ms, so a slow machine does
    // not fail it.
    if (clock.elapsed() < 300) {
        EXPECT_LT(progressShownAt, 0);
    }
}

TEST_F(ArchiveReportTest, CancelInTheProgressStopsTheWritingAndLeavesNoFile) {
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < 6000; ++i) {
        entries.push_back(
            SampleEntry(QStringLiteral("北郊变电站"), Day(2024, 1, 1).addSecs(i * 600LL), 0.4));
    }
    const ReportDocument doc = BuildReport(entries, {});
    QTimer timer;
    timer.setInterval(10);
    bool cancelled = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* progress = m_window->findChild<QProgressDialog*>();
        // The flag limits the test to one click on the first push button of the first visible
        // progress dialog.
        if (!cancelled && progress != nullptr && progress->isVisible()) {
            cancelled = true;
            auto* button = progress->findChild<QPushButton*>();
            // An ASSERT inside the lambda ends only the lambda, not the test, so the expectations
            // below still run.
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    timer.start();
    QString error;
    const QString path = m_dir.filePath(QStringLiteral("cancelled.pdf"));
    EXPECT_EQ(WriteReportInBackground(m_window.get(), doc, ReportFormat::Pdf, path, &error),
              ReportOutcome::Cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(QFile::exists(path));
    // Cancelling counts as an outcome, not an error, so no error text is set.
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(ArchiveReportTest, PrintingPaintsTheSamePagesOnAPrinter) {
    ReportOptions options;
    options.organisation = QStringLiteral("华东电力试验研究院");
    options.program = QStringLiteral("Quorix 1.0");
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < 3; ++i) {
        entries.push_back(
            SampleEntry(QStringLiteral("北郊变电站"), Day(2024, 5, 1 + i), 100.0 + i));
    }
    // A printer keeps margins of its own; the report's text stays inside the page.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = m_dir.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // A4 with 10 mm margins on every side; the painted text must still be found in the PDF the
    // printer writes.
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    QString error;
    ASSERT_TRUE(PaintReport(BuildReport(entries, options), printer, {}, &error))
        << error.toStdString();
    const QString text = PdfText(path);
    for (const char* needle :
         {"华东电力试验研究院", "接地阻抗测试报告", "100.0Ω", "102.0Ω", "Quorix 1.0"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(needle))) << needle;
    }
    // The three rows fit on one page, hence "page 1 of 1". The whole text is printed on failure.
    EXPECT_TRUE(text.contains(QStringLiteral("第 1 页 共 1 页"))) << text.toStdString();
}

TEST_F(ArchiveReportTest, ResistivityRunsAreChartedAsρInΩm) {
    for (int i = 0; i < 3; ++i) {
        ArchiveEntry rho = SampleEntry(QStringLiteral("西山"), Day(2023, 1, 1 + i), 0.02);
        rho.testItem = 5;
        // Vx is cleared and ρ is set, as in a resistivity run (test item 5). The values are 100,
        // 101 and 102 Ω·m.
        rho.vxVolts.reset();
        rho.rhoOhmMetres = 100 + i;
        ASSERT_EQ(m_archive->Insert(rho), InsertOutcome::Added);
    }
    m_window->m_editText->setText(QStringLiteral("西山"));
    m_window->OnFilterChanged();
    // The total count arrives later than the filter change, hence the wait of up to 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->Model()->TotalCount() == 3; }, 5000));
    // The current row chooses the location whose trend OnTrend draws.
    m_window->Table()->setCurrentIndex(m_window->Model()->index(0, 0));
    m_window->OnTrend();
    auto* chart = m_window->findChild<CTrendChart*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->PointCount(), 3);
    EXPECT_EQ(chart->Data().valueTitle, QStringLiteral("电阻率 (Ωm)"));
    ASSERT_EQ(chart->Data().series.size(), 1u);
    EXPECT_EQ(chart->Data().series[0].name, QStringLiteral("ρ (Ωm)"));
    // The last point holds 102, the value of the newest run on 2023-01-03.
    EXPECT_EQ(chart->Data().series[0].points.back().y(), 102);
    chart->close();
}

}  // namespace

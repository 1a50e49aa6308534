// 测量档案: the table fetched page by page, filtered, sorted, a measurement shown in the
// panel, deleted after a question, exported as CSV and drawn as a trend.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "app/archive/ArchiveTableModel.h"
#include "app/archive/ArchiveWindow.h"
#include "app/archive/TrendChart.h"
#include "tests/app/AppTestSupport.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace {

// Each test calls Fill and Open in the order it needs. Entries inserted before Open are therefore
// in the window's first fetch.
class ArchiveWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(m_dir.isValid());
        m_archive = OpenArchive(ArchiveFileIn(m_dir.path()));
        ASSERT_TRUE(m_archive);
    }
    void Fill(int count) {
        std::vector<ArchiveEntry> entries;
        for (int i = 0; i < count; ++i) {
            // Even i go to 北郊变电站, odd i to "East i%7". Entry i falls on 2020-01-01 plus i days
            // with 100+i Ω; for example, i = 3 gives "East 3", 2020-01-04, 103 Ω.
            ArchiveEntry e = SampleEntry(
                i % 2 == 0 ? QStringLiteral("北郊变电站") : QStringLiteral("East %1").arg(i % 7),
                Day(2020, 1, 1).addDays(i), 100.0 + i);
            entries.push_back(e);
        }
        ASSERT_EQ(m_archive->InsertAll(entries), count);
    }
    void Open() {
        m_window = std::make_unique<CArchiveWindow>(m_archive.get());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    CArchiveTableModel* Model() const { return m_window->Model(); }

    QTemporaryDir m_dir;
    std::unique_ptr<CArchive> m_archive;
    std::unique_ptr<CArchiveWindow> m_window;
};

TEST_F(ArchiveWindowTest, RowsAreFetchedAsShownAndFilteredByTextAndDates) {
    Fill(1000);
    Open();
    EXPECT_GT(Model()->rowCount(), 0);
    // With 1000 entries the model holds fewer rows than the total until the view asks for more.
    EXPECT_LT(Model()->rowCount(), 1000);  // only what the view needs
    // The total is counted apart from the fetched rows and arrives later, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Model()->TotalCount() == 1000; }, 5000));
    EXPECT_EQ(m_window->m_labelCount->text(), QStringLiteral("共 1000 条"));
    // Newest first.
    EXPECT_EQ(Model()->EntryAt(0)->measuredAt, Day(2020, 1, 1).addDays(999));

    // Scrolling to the bottom makes the view ask for more than one page of rows.
    m_window->Table()->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_GT(Model()->rowCount(), CArchiveTableModel::kPageSize);

    // The lowercase "east 3" still matches "East 3", so the text filter ignores case. The wait
    // ends once a count below 1000 has arrived.
    QTest::keyClicks(m_window->m_editText, QStringLiteral("east 3"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Model()->TotalCount() >= 0 && Model()->TotalCount() < 1000; }, 5000));
    // Odd i with i % 7 == 3: i = 3, 17, ..., 997.
    EXPECT_EQ(Model()->TotalCount(), 72);
    EXPECT_EQ(m_window->m_labelCount->text(), QStringLiteral("共 72 条"));

    m_window->m_editText->clear();
    // Both bounds are inclusive: 2020-01-01 to 2020-01-10 covers i = 0 to 9 at both places, which
    // makes 10 rows. All 10 fit in the first fetch.
    m_window->m_dateFrom->setDate(QDate(2020, 1, 1));
    m_window->m_dateTo->setDate(QDate(2020, 1, 10));
    m_window->m_checkFrom->setChecked(true);
    m_window->m_checkTo->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Model()->TotalCount() == 10; }, 5000));
    EXPECT_EQ(Model()->rowCount(), 10);
}

TEST_F(ArchiveWindowTest, HeaderClickSortsInTheDatabase) {
    Fill(500);
    Open();
    QHeaderView* header = m_window->Table()->horizontalHeader();
    // The click lands 5 px inside the Zx header section. Two clicks sort opposite ways, and since
    // the first direction is not assumed, min and max of the top values must be 100 and 599, the
    // ends of Fill(500).
    const int x = header->sectionViewportPosition(CArchiveTableModel::ColZx) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    const double first = Model()->EntryAt(0)->zxOhms;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    const double second = Model()->EntryAt(0)->zxOhms;
    EXPECT_EQ(std::min(first, second), 100.0);
    EXPECT_EQ(std::max(first, second), 599.0);
}

TEST_F(ArchiveWindowTest, ShowAndDeleteTheSelectedMeasurement) {
    // Dated 2024, this entry is newer than every 2020 entry from Fill, so it becomes row 0.
    ArchiveEntry e = SampleEntry(QStringLiteral("北郊"), Day(2024, 5, 1), 1234.5);
    e.rxOhms = 1111.25;
    ASSERT_EQ(m_archive->Insert(e), InsertOutcome::Added);
    Fill(3);
    Open();
    const ArchiveEntry* shown = Model()->EntryAt(0);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->id, e.id);  // newest first: the 2024 measurement

    QSignalSpy spy(m_window.get(), &CArchiveWindow::ShowEntry);
    m_window->Table()->selectRow(0);
    m_window->OnShowSelected();
    ASSERT_EQ(spy.count(), 1);
    // The panel scales values to kΩ with three decimals: 1111.25 Ω shows as 1.111kΩ and 1234.5 Ω
    // as 1.235kΩ.
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("     接地阻抗/3A/双频\r\n\r\n"
                                                         "        Rx=1.111kΩ\r\n"
                                                         "        Zx=1.235kΩ\r\n"
                                                         "        Vx=1.500V\r\n"
                                                         "        Ix=2.960A\r\n"
                                                         "        φ=-12.345°\r\n"
                                                         "        f1=45.00Hz\r\n"
                                                         "        f2=55.00Hz\r\n\r\n"
                                                         "    2024-05-01 12:00:00"));

    // The answers are used in order. The first delete, on the row still selected, is answered No
    // and keeps 4 entries; the second is answered Yes and leaves 3.
    BoxRecorder boxes;
    boxes.Answer(BoxAnswer::No);
    boxes.Answer(BoxAnswer::Yes);
    m_window->OnDeleteSelected();
    EXPECT_EQ(m_archive->Count(), 4);
    m_window->Table()->selectRow(0);
    m_window->OnDeleteSelected();
    EXPECT_EQ(m_archive->Count(), 3);
    // The deleted id can no longer be fetched, and the model's total follows the archive.
    EXPECT_FALSE(m_archive->FetchOne(e.id));
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[0], QStringLiteral("确定要从档案中删除这条测量？"));
    EXPECT_EQ(Model()->TotalCount(), 3);
}

TEST_F(ArchiveWindowTest, CsvHasBomHeaderIsoDatesAndPointDecimalsInAnyLocale) {
    const QLocale previous;
    // The German locale writes decimal commas. The CSV must still show points, so its numbers
    // cannot follow the default locale. The previous locale is restored below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A location holding a comma and quotes is written inside quotes, with each inner quote
    // doubled.
    ArchiveEntry e = SampleEntry(QStringLiteral("北郊, \"东\""), Day(2024, 5, 1), 1234.5);
    e.rxOhms = 1111.25;
    // The float 2.96 widened to double is not exactly 2.96, yet the CSV shows 2.96, not the full
    // double expansion.
    e.ixAmperes = static_cast<double>(2.96f);  // as it came from the instrument
    ASSERT_EQ(m_archive->Insert(e), InsertOutcome::Added);
    ArchiveEntry rho = SampleEntry(QStringLiteral("x"), Day(2023, 1, 2, 3), 0.0125);
    rho.source = EntrySource::InstrumentRecord;
    rho.testItem = 5;
    rho.vxVolts.reset();
    rho.rhoOhmMetres = 2500;
    rho.rxOhms = 0.0125;
    rho.recordNumber = 7;
    ASSERT_EQ(m_archive->Insert(rho), InsertOutcome::Added);
    Open();

    const QString path = m_dir.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(m_window->OnExportCsv(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected bytes are a UTF-8 byte order mark, then CRLF line ends. For the resistivity run
    // the Vx cell is empty and ρ holds 2500, with source and record number 7 filled.
    const QByteArray expected =
        QByteArray("\xEF\xBB\xBF") +
        QStringLiteral(
            "日期,地点,设备编号,测试人员,测试项目,测试电流(A),Zx(Ω),Rx(Ω),Vx(V),ρ(Ωm),Ix(A),"
            "φ(°),f1(Hz),f2(Hz),来源,仪器记录号,电脑时间(UTC)\r\n"
            "2024-05-01T12:00:00,\"北郊, \"\"东\"\"\",DEV1,Wang,接地阻抗,3,1234.5,1111.25,1.5,,"
            "2.96,-12.345,45,55,测量,,2026-01-02T03:04:05Z\r\n"
            "2023-01-02T03:00:00,x,DEV1,Wang,电阻率,3,0.0125,0.0125,,2500,2.96,-12.345,45,55,"
            "仪器记录,7,2026-01-02T03:04:05Z\r\n")
            .toUtf8();
    EXPECT_EQ(file.readAll(), expected);
    QLocale::setDefault(previous);

    // Only the selected row when there is a selection.
    m_window->Table()->selectRow(1);
    ASSERT_TRUE(m_window->OnExportCsv(path));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\r\n"), 2);
}

// The exports go through the writer of files the operator names: a FIFO at the name (another
// user may plant one in a shared folder) is refused at once with the reason, for the CSV and
// for both pictures of the trend.
TEST_F(ArchiveWindowTest, ExportsRefuseAFifoAtTheName) {
    Fill(4);
    Open();
    const QString fifo = m_dir.filePath(QStringLiteral("planted"));
    // mkfifo returns 0 once the named pipe exists at the export name.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    BoxRecorder boxes;
    // The CSV export returns false and tells the reason in one box with the path.
    EXPECT_FALSE(m_window->OnExportCsv(fifo));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              QStringLiteral("无法导出 %1：这不是普通文件（而是管道、套接字或设备），"
                             "没有写入。")
                  .arg(fifo));

    m_window->Table()->setCurrentIndex(Model()->index(0, 0));
    m_window->OnTrend();
    auto* chart = m_window->findChild<CTrendChart*>();
    ASSERT_NE(chart, nullptr);
    QString error;
    EXPECT_FALSE(chart->SavePng(fifo, &error));
    // SavePng hands back the bare reason, without the export prefix and path. For SVG, only the
    // presence of some reason is checked.
    EXPECT_EQ(error, QStringLiteral("这不是普通文件（而是管道、套接字或设备），没有写入。"));
    error.clear();
    EXPECT_FALSE(chart->SaveSvg(fifo, &error));
    EXPECT_FALSE(error.isEmpty());
    chart->close();
}

TEST_F(ArchiveWindowTest, TrendOfOneLocationSavedAsPngAndSvg) {
    // A resistivity test at the same place is no point of an impedance trend.
    ArchiveEntry other = SampleEntry(QStringLiteral("北郊变电站"), Day(2019, 1, 1), 5.0);
    other.testItem = 5;
    ASSERT_EQ(m_archive->Insert(other), InsertOutcome::Added);
    Fill(40);  // 20 measurements at 北郊变电站 (even i), the newest in row 1
    Open();
    // Row 0 is i = 39, odd and at "East 4"; row 1 is i = 38 at 北郊变电站.
    ASSERT_EQ(Model()->EntryAt(1)->location, QStringLiteral("北郊变电站"));
    m_window->Table()->setCurrentIndex(Model()->index(1, 0));
    m_window->OnTrend();
    auto* chart = m_window->findChild<CTrendChart*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->PointCount(), 20);
    const QString png = m_dir.filePath(QStringLiteral("trend.png"));
    const QString svg = m_dir.filePath(QStringLiteral("trend.svg"));
    ASSERT_TRUE(chart->SavePng(png));
    ASSERT_TRUE(chart->SaveSvg(svg));
    QImage image(png);
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 100);
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("</svg>"));
    chart->close();
}

}  // namespace

namespace {

TEST_F(ArchiveWindowTest, AnArchiveThatIsAwayIsNeverTouched) {
    Fill(10);
    CArchive* current = m_archive.get();
    // The window asks the source for the archive each time it needs it, so setting current to null
    // makes every later access find no archive.
    m_window = std::make_unique<CArchiveWindow>(ArchiveSource([&] { return current; }));
    m_window->show();
    // All 10 rows are fetched at once without waiting.
    ASSERT_EQ(Model()->rowCount(), 10);
    m_window->Table()->selectRow(0);

    current = nullptr;  // the server went away
    BoxRecorder boxes;
    boxes.Answer(BoxAnswer::Yes);
    m_window->OnDeleteSelected();
    EXPECT_FALSE(m_window->OnExportCsv(m_dir.filePath(QStringLiteral("away.csv"))));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("away.csv"))));
    // Reloading with no archive empties the model: no rows and a total of 0.
    m_window->Reload();
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(Model()->TotalCount(), 0);
    // The delete answered Yes, the export and the reload together leave three boxes; the second is
    // the server-unavailable message.
    ASSERT_EQ(boxes.Texts().size(), 3u);
    EXPECT_EQ(boxes.Texts()[1], QStringLiteral("档案服务器暂时无法连接，请稍后再试。"));

    current = m_archive.get();  // back
    // Once the archive is back, a reload shows all 10 rows, and the count of 10 shows the delete
    // made while it was away removed nothing.
    m_window->Reload();
    EXPECT_EQ(Model()->rowCount(), 10);
    EXPECT_EQ(m_archive->Count(), 10);
}

}  // namespace

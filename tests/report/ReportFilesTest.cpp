// The written report read back as a reader sees it: the PDF through poppler's tools (text in
// layout, fonts, page count), the ODT converted to text by LibreOffice in headless mode.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "report/ReportDocument.h"
#include "report/ReportWriter.h"
#include "tests/report/ReportTestSupport.h"

namespace {

void EnsureGuiApp() {
    static int argc = 1;
    static char name[] = "report_files_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app =
        QGuiApplication::instance() == nullptr ? new QGuiApplication(argc, argv) : nullptr;
    (void)app;
}

// A tool's standard output; fails the test when it cannot run or fails.
QString RunTool(const QString& program, const QStringList& args, int timeoutMs = 120000) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(timeoutMs)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0)
        << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfText(const QString& path, int page = 0) {
    QStringList args{QStringLiteral("-layout")};
    if (page > 0) {
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    }
    return RunTool(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
}

int PdfPages(const QString& path) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                          .match(RunTool(QStringLiteral("pdfinfo"), {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Positions of the needles in the text, in order; fails when one is missing or out of order.
void ExpectInOrder(const QString& text, const QStringList& needles) {
    qsizetype from = 0;
    for (const QString& needle : needles) {
        const qsizetype at = text.indexOf(needle, from);
        ASSERT_GE(at, 0) << "missing after offset " << from << ": " << needle.toStdString();
        from = at + needle.size();
    }
}

QString Squeezed(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

ReportOptions Options(std::optional<double> limit, const QString& remark = {}) {
    ReportOptions o;
    o.organisation = QStringLiteral("华东电力试验研究院");
    o.limitOhms = limit;
    o.remark = remark;
    o.number = QStringLiteral("20250302-007");
    o.madeOn = QDate(2025, 3, 2);
    o.program = QStringLiteral("Quorix 1.0");
    return o;
}

std::vector<ArchiveEntry> Many(int count) {
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(Impedance(At(1).addSecs(i * 600LL), 0.40 + 0.0002 * i));
    }
    return entries;
}

// A remark of 46 characters: more than a line holds.
const QString kRemark = QStringLiteral(
    "天气晴，气温十二度，微风；土壤干燥，表层为砂质黏土，测试前三日无降雨，辅助电极打入深度半米。");

class ReportFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApp();
        ASSERT_TRUE(m_dir.isValid());
        for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " (poppler-utils) is needed";
        }
    }
    QString Write(const std::vector<ArchiveEntry>& entries, const ReportOptions& options,
                  const QString& name) {
        const QString path = m_dir.filePath(name);
        QString error;
        EXPECT_TRUE(
            WriteReport(BuildReport(entries, options), *ReportFormatOfPath(path), path, {}, &error))
            << error.toStdString();
        return path;
    }

    QTemporaryDir m_dir;
};

// The content every reader must find, in the order of the report.
const QStringList kContent = {
    QStringLiteral("华东电力试验研究院"), QStringLiteral("接地阻抗测试报告"),
    QStringLiteral("20250302-007"), QStringLiteral("2025-03-02"), QStringLiteral("测试地点"),
    QStringLiteral("北郊变电站"), QStringLiteral("测试人员"), QStringLiteral("Wang"),
    // Row 1: every value with its unit, then the verdict.
    QStringLiteral("2025-03-01 10:00:00"), QStringLiteral("接地阻抗"), QStringLiteral("3A"),
    QStringLiteral("45.00/55.00Hz"), QStringLiteral("450.0mΩ"), QStringLiteral("405.0mΩ"),
    QStringLiteral("1.500V"), QStringLiteral("2.960A"), QStringLiteral("-12.345°"),
    QStringLiteral("合格"),
    // Row 2 fails, row 3 is at the limit.
    QStringLiteral("1.235kΩ"), QStringLiteral("1.111kΩ"), QStringLiteral("不合格"),
    QStringLiteral("500.0mΩ"), QStringLiteral("合格"), QStringLiteral("合格 2 次，不合格 1 次"),
    QStringLiteral("土壤电阻率测试报告"), QStringLiteral("等距"), QStringLiteral("a=20m"),
    QStringLiteral("2.500kΩm"), QStringLiteral("备注"), QStringLiteral("测试"),
    QStringLiteral("审核"), QStringLiteral("批准")};

std::vector<ArchiveEntry> ContentEntries() {
    ArchiveEntry failed = Impedance(At(2), 1234.5);
    failed.rxOhms = 1111.25;
    return {Impedance(At(3), 0.5), Impedance(At(1), 0.45), failed, Resistivity(At(4), 2500)};
}

TEST_F(ReportFilesTest, PdfShowsSiteValuesWithUnitsAndConclusionsInOrderWithFontsEmbedded) {
    const QString path = Write(ContentEntries(), Options(0.5, kRemark), QStringLiteral("r.pdf"));
    const QString text = PdfText(path);
    ExpectInOrder(text, kContent);
    // The remark is wrapped, whole: its start and end are on different lines.
    const QString squeezed = Squeezed(text);
    EXPECT_TRUE(squeezed.contains(QStringLiteral("备注：") + kRemark)) << text.toStdString();
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto remarkLine = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.contains(QStringLiteral("备注："));
    });
    ASSERT_NE(remarkLine, lines.end());
    EXPECT_TRUE(remarkLine->contains(kRemark.left(10)));
    EXPECT_FALSE(remarkLine->contains(kRemark.right(8)));

    // Every font is embedded: the report prints the same anywhere.
    const QStringList fonts =
        RunTool(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(fonts.size(), 2) << "no font listed";
    for (const QString& line : fonts.mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // name, type words, encoding, emb, sub, uni, object, generation: emb is 5th from the end.
        ASSERT_GE(columns.size(), 6) << line.toStdString();
        EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << line.toStdString();
    }
}

TEST_F(ReportFilesTest, WithoutALimitNoVerdictIsPrinted) {
    const QString text =
        PdfText(Write(ContentEntries(), Options(std::nullopt), QStringLiteral("n.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("450.0mΩ")));
    EXPECT_FALSE(text.contains(QStringLiteral("结论")));
    EXPECT_FALSE(text.contains(QStringLiteral("合格")));
}

TEST_F(ReportFilesTest, PageCountAndFootersFor1And30And1000Measurements) {
    for (const int count : {1, 30, 1000}) {
        SCOPED_TRACE(count);
        const QString path = Write(Many(count), Options(0.5), QStringLiteral("m%1.pdf").arg(count));
        const int pages = PdfPages(path);
        if (count == 1) {
            EXPECT_EQ(pages, 1);  // header, site, chart and one row fit one page
        } else if (count == 30) {
            EXPECT_EQ(pages, 2);  // the chart takes half of the first page
        } else {
            EXPECT_GE(pages, 15);
            EXPECT_LE(pages, 40);
        }
        // Each page ends with its own footer, and every row is on exactly one page.
        QString all;
        for (int page = 1; page <= pages; ++page) {
            const QString text = PdfText(path, page);
            EXPECT_TRUE(
                Squeezed(text).contains(QStringLiteral("第%1页共%2页").arg(page).arg(pages)))
                << "page " << page;
            EXPECT_TRUE(text.contains(QStringLiteral("Quorix 1.0"))) << "page " << page;
            if (page > 1) {
                // The table's header repeats on every page it goes on on.
                EXPECT_TRUE(text.contains(QStringLiteral("日期时间"))) << "page " << page;
            }
            all += text;
        }
        // Table lines start with the row's number and date.
        std::vector<int> rows(static_cast<std::size_t>(count) + 1, 0);
        const QRegularExpression row(QStringLiteral("^\\s*(\\d+)\\s+(2025-\\S+ \\S+)"),
                                     QRegularExpression::MultilineOption);
        for (auto it = row.globalMatch(all); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int n = m.captured(1).toInt();
            ASSERT_TRUE(n >= 1 && n <= count) << m.captured(0).toStdString();
            EXPECT_EQ(
                m.captured(2),
                At(1).addSecs((n - 1) * 600LL).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            ++rows[static_cast<std::size_t>(n)];
        }
        for (int n = 1; n <= count; ++n) {
            EXPECT_EQ(rows[static_cast<std::size_t>(n)], 1) << "row " << n;
        }
    }
}

TEST_F(ReportFilesTest, ARowThatWouldStraddleAPageBreakMovesWholeToTheNextPage) {
    // Device numbers long enough to wrap make every row three or four lines high, so that
    // page ends fall inside rows unless rows are kept whole.
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < 120; ++i) {
        ArchiveEntry e = Impedance(At(1).addSecs(i * 600LL), 0.4);
        e.deviceNumber =
            QStringLiteral("HEAD%1 第一接地网东北角引下线 第二段接地体 的测试点 TAIL%1")
                .arg(i, 3, 10, QLatin1Char('0'));
        entries.push_back(e);
    }
    entries.push_back(Impedance(At(9), 0.4));  // another device: the column is there
    const QString path = Write(entries, Options(0.5), QStringLiteral("tall.pdf"));
    const int pages = PdfPages(path);
    ASSERT_GE(pages, 3);
    int seen = 0;
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfText(path, page);
        for (int i = 0; i < 120; ++i) {
            const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            const bool head = text.contains(QStringLiteral("HEAD") + number);
            const bool tail = text.contains(QStringLiteral("TAIL") + number);
            EXPECT_EQ(head, tail) << "row " << i << " split on page " << page;
            seen += head && tail ? 1 : 0;
        }
    }
    EXPECT_EQ(seen, 120);

    // And no row reaches into the footer or past the page: every word above the footer's line
    // ends above it.
    const QString boxes =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"[^\"]+\" yMin=\"([^\"]+)\" xMax=\"[^\"]+\" "
                       "yMax=\"([^\"]+)\">([^<]*)</word>"));
    int page = 0;
    for (const QString& pageText :
         boxes.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1)) {
        ++page;
        std::vector<std::tuple<double, double, QString>> words;
        double footer = 1e9;
        for (auto it = word.globalMatch(pageText); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            words.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3));
            if (m.captured(3) == QStringLiteral("Quorix")) {
                footer = m.captured(1).toDouble();
            }
        }
        ASSERT_LT(footer, 1e9) << "no footer on page " << page;
        for (const auto& [top, bottom, text] : words) {
            if (top < footer - 2) {
                EXPECT_LT(bottom, footer) << text.toStdString() << " on page " << page;
            } else {
                EXPECT_FALSE(text.contains(QStringLiteral("HEAD")) ||
                             text.contains(QStringLiteral("TAIL")))
                    << text.toStdString() << " in the footer of page " << page;
            }
        }
    }
    EXPECT_EQ(page, pages);
}

TEST_F(ReportFilesTest, OdtConvertedByLibreOfficeHasTheSameContent) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        GTEST_SKIP() << "LibreOffice is not installed";
    }
    const QString path = Write(ContentEntries(), Options(0.5, kRemark), QStringLiteral("r.odt"));
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    RunTool(office, {QStringLiteral("-env:UserInstallation=") +
                         QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                     QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"),
                     m_dir.path(), path});
    QFile file(m_dir.filePath(QStringLiteral("r.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    ExpectInOrder(text, kContent);
    EXPECT_TRUE(Squeezed(text).contains(QStringLiteral("备注：") + kRemark));
    EXPECT_TRUE(text.contains(QStringLiteral("Quorix 1.0")));
}

// The report goes through the one writer of files the user names (its cases of other users'
// links and FIFOs are tested with it): a link the operator made leads to the file it names,
// a FIFO is refused at once, and a folder that is not there leaves nothing behind.
TEST_F(ReportFilesTest, WrittenAsEveryFileTheUserNames) {
    const QString target = m_dir.filePath(QStringLiteral("reports/site.pdf"));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("reports"))));
    const QString link = m_dir.filePath(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(target, link));
    Write({Impedance(At(1), 0.4)}, Options(0.5), QStringLiteral("link.pdf"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(PdfPages(target), 1);

    QString error;
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.pdf"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(WriteReport(BuildReport({Impedance(At(1), 0.4)}, Options(0.5)), ReportFormat::Pdf,
                             fifo, {}, &error));
    EXPECT_FALSE(error.isEmpty());

    error.clear();
    const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/r.pdf"));
    EXPECT_FALSE(WriteReport(BuildReport({Impedance(At(1), 0.4)}, Options(0.5)), ReportFormat::Pdf,
                             missing, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(ReportFilesTest, ProgressIsToldPageByPageAndACancelStopsTheWriting) {
    const ReportDocument doc = BuildReport(Many(300), Options(0.5));
    std::vector<std::pair<int, int>> seen;
    ReportProgress progress;
    progress.onPage = [&](int page, int pages) { seen.emplace_back(page, pages); };
    QString error;
    ASSERT_FALSE(ReportBytes(doc, ReportFormat::Pdf, progress, &error).isEmpty());
    ASSERT_GE(seen.size(), 3u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], std::make_pair(static_cast<int>(i) + 1, static_cast<int>(seen.size())));
    }

    int asked = 0;
    progress.cancelled = [&] { return ++asked > 2; };
    const QString path = m_dir.filePath(QStringLiteral("cancelled.pdf"));
    EXPECT_FALSE(WriteReport(doc, ReportFormat::Pdf, path, progress, &error));
    EXPECT_EQ(error, QStringLiteral("已取消。"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ReportFilesTest, AThousandMeasurementsAreWrittenWellWithinTheirTime) {
    // The target is 2 s (bench_report measures it); ten times that here.
    QElapsedTimer timer;
    timer.start();
    const QString path = Write(Many(1000), Options(0.5), QStringLiteral("t.pdf"));
    EXPECT_LT(timer.elapsed(), 20000);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_GT(st.st_size, 0);
}

}  // namespace

// The test report of 1,000 measurements (about 30 pages) written as PDF and as ODT, timed:
// build/bin/bench_report [COUNT] [FOLDER]. The files stay in FOLDER (default: a temporary one,
// removed at the end).

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "report/ReportDocument.h"
#include "report/ReportWriter.h"

namespace {

// Makes count synthetic entries spaced 5400 s (90 minutes) apart from the fixed start. The device
// number cycles G1 to G4 (i = 0 gives G1, i = 5 gives G2). Every tenth entry (i % 10 == 9, so i =
// 9, 19, …) is test item 5 with resistivity, spacing and distance A; all the others are item 1
// with a voltage.
std::vector<ArchiveEntry> Measurements(int count) {
    std::vector<ArchiveEntry> entries;
    const QDateTime start(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        ArchiveEntry e;
        // i is widened to qint64 before the multiplication, so large counts cannot overflow int: i
        // = 999 gives 5,394,600 s.
        e.measuredAt = start.addSecs(static_cast<qint64>(i) * 5400);
        e.location = QStringLiteral("北郊变电站");
        e.deviceNumber = QStringLiteral("G%1").arg(1 + i % 4);
        e.tester = QStringLiteral("Wang");
        e.testItem = i % 10 == 9 ? 5 : 1;
        e.currentCode = 5;
        e.modeCode = 2;
        // A slow sine plus a linear drift, so values cross the 0.5 Ω limit set in main. i = 0
        // gives 0.42; i = 1000 gives about 0.42 − 0.013 + 0.5 ≈ 0.907.
        e.zxOhms = 0.42 + 0.1 * std::sin(i / 40.0) + 0.0005 * i;
        e.rxOhms = e.zxOhms * 0.97;
        if (e.testItem == 5) {
            e.rhoOhmMetres = 120 + 15 * std::cos(i / 30.0);
            e.spacingCode = 1;
            e.distanceA = 20;
        } else {
            e.vxVolts = e.zxOhms * 2.9;
        }
        e.ixAmperes = 2.96;
        e.phiDegrees = -4.5;
        e.f1Hz = 45;
        e.f2Hz = 55;
        entries.push_back(e);
    }
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    // A platform the caller already chose is kept; otherwise it is offscreen, so the bench runs
    // without a display. It has to be set before QGuiApplication is constructed, because that
    // constructor reads it.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and the bench then reports on zero measurements.
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    // The temporary folder is created even when FOLDER is given. It is removed when temp goes out
    // of scope at the end of main, taking its report files with it.
    QTemporaryDir temp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();

    const std::vector<ArchiveEntry> entries = Measurements(count);
    ReportOptions options;
    options.organisation = QStringLiteral("华东电力试验研究院");
    options.limitOhms = 0.5;
    options.remark = QStringLiteral("天气晴，土壤干燥，气温 12℃。");
    options.number = QStringLiteral("20250301-001");
    options.madeOn = QDate(2025, 3, 2);
    options.program = QStringLiteral("Quorix 1.0");

    for (const ReportFormat format : {ReportFormat::Pdf, ReportFormat::Odt}) {
        QElapsedTimer timer;
        timer.start();
        // The document is rebuilt for each format, so both timings include the build. built is
        // that share, and the printed total covers build plus writing.
        const ReportDocument doc = BuildReport(entries, options);
        const qint64 built = timer.elapsed();
        int pages = 0;
        ReportProgress progress;
        // pages changes only through this callback. The ODT line does not print it.
        progress.onPage = [&](int, int total) { pages = total; };
        const QString path = folder + (format == ReportFormat::Pdf ? QStringLiteral("/report.pdf")
                                                                   : QStringLiteral("/report.odt"));
        QString error;
        if (!WriteReport(doc, format, path, progress, &error)) {
            std::fprintf(stderr, "bench_report: %s\n", qPrintable(error));
            // The first failing format ends the bench, so the ODT is not written after a PDF
            // failure.
            return 1;
        }
        if (format == ReportFormat::Pdf) {
            std::printf("PDF: %d measurements, %d pages, %lld ms (document %lld ms)\n", count,
                        pages, timer.elapsed(), built);
        } else {
            std::printf("ODT: %d measurements, %lld ms (document %lld ms)\n", count,
                        timer.elapsed(), built);
        }
    }
    return 0;
}

// bench_archive [--count N] [--archive TARGET]: the measurement archive with N measurements
// (100,000 by default) in a fresh SQLite file, or in the archive TARGET given (a
// postgresql:// URL; its measurement table is emptied first). Prints the insert rate in one
// transaction (by the clock and by the process's own CPU time: other programs on a loaded
// machine slow the first), the size per measurement (and per table and index), the time to
// open the archive and show the window's first page, and the time of what the archive window
// does when it filters or sorts: fetch the first page of 200 rows, and count the matches
// (which the window does in the background).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

#include "archive/Archive.h"

#ifdef QUORIX_BENCH_WINDOW
#include <QApplication>

#include "app/archive/ArchiveWindow.h"
#endif

namespace {

constexpr int kPage = 200;
constexpr int kRepeats = 5;

ArchiveEntry Measurement(std::mt19937& random, int i) {
    ArchiveEntry e;
    e.source = i % 3 == 0 ? EntrySource::InstrumentRecord : EntrySource::LiveRun;
    // Ten years of measurements, a few an hour.
    e.measuredAt = QDateTime(QDate(2016, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 3000LL);
    e.pcTime = e.measuredAt.addSecs(5);
    e.location =
        QStringLiteral("SUB%1").arg(static_cast<int>(random() % 500), 3, 10, QLatin1Char('0'));
    e.deviceNumber =
        QStringLiteral("QX%1").arg(static_cast<int>(random() % 5000), 6, 10, QLatin1Char('0'));
    e.tester = QStringLiteral("T%1").arg(static_cast<int>(random() % 40));
    e.testItem = static_cast<uint8_t>(1 + random() % 5);
    e.currentCode = static_cast<uint8_t>(1 + 2 * (random() % 5));
    e.modeCode = static_cast<uint8_t>(1 + random() % 2);
    std::uniform_real_distribution<float> ohms(0.05f, 5.0f);
    const float zx = ohms(random);
    e.zxOhms = zx;
    e.rxOhms = zx * 0.97f;
    if (e.testItem == 5) {
        e.rhoOhmMetres = static_cast<double>(ohms(random) * 100.0f);
    } else {
        e.vxVolts = static_cast<double>(ohms(random) * 3.0f);
    }
    e.ixAmperes = static_cast<double>(std::uniform_real_distribution<float>(0.9f, 5.1f)(random));
    e.phiDegrees =
        static_cast<double>(std::uniform_real_distribution<float>(-20.0f, 20.0f)(random));
    e.f1Hz = 45;
    e.f2Hz = 55;
    if (e.source == EntrySource::InstrumentRecord) {
        e.recordNumber = 1 + i % 100;
    }
    e.entryKey = static_cast<qint64>(random()) << 32 | random();
    return e;
}

struct QueryTimes {
    double pageMs = 1e9;   // the first page of the window (200 rows, newest first)
    double countMs = 1e9;  // the count of all matches the window shows after it
    std::size_t rows = 0;
    qint64 count = 0;
};

// The best of a few runs of what the window does for a filter.
QueryTimes WindowQueries(CArchive& archive, const ArchiveFilter& filter) {
    QueryTimes t;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        t.rows = archive.Fetch(filter, {}, 0, kPage)->size();
        t.pageMs = std::min(t.pageMs, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        timer.start();
        t.count = *archive.Count(filter);
        t.countMs = std::min(t.countMs, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return t;
}

void Report(const char* name, const QueryTimes& t) {
    std::printf("  %-22s first page %7.2f ms (%zu rows), count %7.2f ms (%lld)\n", name, t.pageMs,
                t.rows, t.countMs, static_cast<long long>(t.count));
}

}  // namespace

#ifdef QUORIX_BENCH_WINDOW
// Opening the archive window on it (on Qt's offscreen platform): built, shown with its first
// page, the count left to its thread.
double WindowOpenMs(CArchive& archive) {
    double best = 1e9;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        {
            CArchiveWindow window(&archive);
            window.show();
            QCoreApplication::processEvents();
            best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
            // The count of the window's thread ends before the next window.
            QThreadPool::globalInstance()->waitForDone();
        }
        QCoreApplication::processEvents();
    }
    return best;
}
#endif

int main(int argc, char* argv[]) {
#ifdef QUORIX_BENCH_WINDOW
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    int count = 100000;
    QString target;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--count")) {
            count = QString::fromLocal8Bit(argv[i + 1]).toInt();
        } else if (arg == QLatin1String("--archive")) {
            target = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    QTemporaryDir dir;
    const bool sqlite = target.isEmpty();
    if (sqlite) {
        target = ArchiveFileIn(dir.path());
    }
    ArchiveResult<std::unique_ptr<CArchive>> opened = CArchive::Open(target);
    if (!opened) {
        std::fprintf(stderr, "bench_archive: %s\n", opened.ErrorText().toLocal8Bit().constData());
        return 1;
    }
    std::unique_ptr<CArchive> archive = std::move(*opened);
    if (!sqlite) {
        QSqlQuery q(QSqlDatabase::database(archive->ConnectionName()));
        q.exec(QStringLiteral("DELETE FROM measurement"));
    }

    std::mt19937 random(12345);
    std::vector<ArchiveEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    qint64 textBytes = 0;
    for (int i = 0; i < count; ++i) {
        entries.push_back(Measurement(random, i));
        const ArchiveEntry& e = entries.back();
        textBytes +=
            e.location.toUtf8().size() + e.deviceNumber.toUtf8().size() + e.tester.toUtf8().size();
    }
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    const auto added = archive->InsertAll(entries);
    const double insertSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double insertCpuSeconds =
        static_cast<double>(std::clock() - cpuStart) / static_cast<double>(CLOCKS_PER_SEC);
    if (added != count) {
        std::fprintf(stderr, "bench_archive: insert failed: %s\n",
                     added.ErrorText().toLocal8Bit().constData());
        return 1;
    }
    std::printf("engine: %s, %d measurements\n", sqlite ? "SQLite" : "PostgreSQL", count);
    std::printf("insert, one transaction: %.0f measurements/s (%.2f s); by CPU time %.0f/s\n",
                count / insertSeconds, insertSeconds, count / insertCpuSeconds);
    if (sqlite) {
        QSqlQuery q(QSqlDatabase::database(archive->ConnectionName()));
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const qint64 size = QFileInfo(target).size();
        std::printf(
            "file: %lld bytes, %.1f bytes per measurement, %.1f of them beyond its text "
            "(%.1f bytes of text)\n",
            static_cast<long long>(size), static_cast<double>(size) / count,
            static_cast<double>(size - textBytes) / count, static_cast<double>(textBytes) / count);
        // Where the bytes go, when SQLite has its dbstat table.
        if (q.exec(QStringLiteral("SELECT name, SUM(pgsize) FROM dbstat GROUP BY name "
                                  "ORDER BY SUM(pgsize) DESC"))) {
            while (q.next()) {
                std::printf("  %-30s %6.1f bytes per measurement\n",
                            q.value(0).toString().toUtf8().constData(),
                            q.value(1).toDouble() / count);
            }
        }
    }

    if (!sqlite) {
        QSqlQuery q(QSqlDatabase::database(archive->ConnectionName()));
        // A server analyses a table that grew on its own (autovacuum), a moment later; the
        // figures below are of the archive as it stands then.
        q.exec(QStringLiteral("ANALYZE measurement"));
        if (q.exec(QStringLiteral("SELECT pg_total_relation_size('measurement')")) && q.next()) {
            std::printf("table with its indexes: %.1f bytes per measurement\n",
                        q.value(0).toDouble() / count);
        }
    }
    // What opening the archive window costs: the archive opened (its version read) and the
    // first page fetched; the count follows in the background.
    archive.reset();
    double openMs = 1e9;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer openTimer;
        openTimer.start();
        ArchiveResult<std::unique_ptr<CArchive>> again = CArchive::Open(target);
        if (!again || !(*again)->Fetch({}, {}, 0, kPage)) {
            std::fprintf(stderr, "bench_archive: reopening failed\n");
            return 1;
        }
        openMs = std::min(openMs, static_cast<double>(openTimer.nsecsElapsed()) / 1e6);
        archive = std::move(*again);
    }
    std::printf("open and first page: %.2f ms\n", openMs);
#ifdef QUORIX_BENCH_WINDOW
    std::printf("archive window shown with its first page: %.2f ms\n", WindowOpenMs(*archive));
#endif
    std::printf("window queries, best of %d:\n", kRepeats);
    Report("all", WindowQueries(*archive, {}));
    for (const char* text : {"sub123", "sub1", "qx0042", "T7", "0"}) {
        ArchiveFilter filter;
        filter.text = QString::fromLatin1(text);
        Report(QStringLiteral("text \"%1\"").arg(filter.text).toLatin1().constData(),
               WindowQueries(*archive, filter));
    }
    ArchiveFilter dates;
    dates.from = QDateTime(QDate(2018, 1, 1), QTime(0, 0), Qt::UTC);
    dates.to = QDateTime(QDate(2018, 12, 31), QTime(23, 59, 59), Qt::UTC);
    Report("dates 2018", WindowQueries(*archive, dates));
    ArchiveFilter both = dates;
    both.text = QStringLiteral("sub123");
    Report("dates 2018 + \"sub123\"", WindowQueries(*archive, both));
    for (const bool descending : {false, true}) {
        double sortMs = 1e9;
        for (int i = 0; i < kRepeats; ++i) {
            QElapsedTimer sortTimer;
            sortTimer.start();
            (void)archive->Fetch({}, {ArchiveSortKey::Zx, descending}, 0, kPage);
            sortMs = std::min(sortMs, static_cast<double>(sortTimer.nsecsElapsed()) / 1e6);
        }
        std::printf("  %-22s first page %7.2f ms\n",
                    descending ? "sorted by Zx, down" : "sorted by Zx, up", sortMs);
    }
    if (!sqlite) {
        QSqlQuery q(QSqlDatabase::database(archive->ConnectionName()));
        q.exec(QStringLiteral("DELETE FROM measurement"));
    }
    return 0;
}

// Speed of the LibreOffice print preview, beside LibreOffice's own start measured in the same
// run: on a private Xvfb display with a profile of its own (made once before the rounds), each
// round measures
//   own     soffice --writer, from its start until its Writer window is shown;
//   first   the print command with no LibreOffice running, until the preview is shown (the
//           helper's start, LibreOffice's start, the document and the switch to the preview);
//   second  the next print command, LibreOffice still running;
// then the operator's path, each with no LibreOffice running when the record is shown (which
// makes LibreOffice ready in the background) and timed from 打印 to the preview shown:
//   at once   打印 pressed as soon as the record is shown (it waits for the preparation);
//   after N s 打印 pressed N seconds after the record is shown.
// Usage: bench_print [rounds] [seconds]   (default 5 rounds, 5 s). Exits non-zero when a print
// fails.

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export/OfficeLocation.h"
#include "export/PrintHelper.h"
#include "export/PrintJob.h"
#include "platform/MessageBox.h"

// Last: Xlib defines macros (Bool, Status) that clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

void Wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Whether a shown top-level window's name contains text.
bool WindowShown(Display* display, const char* text) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return false;
    }
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            continue;
        }
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            found = strstr(name, text) != nullptr;
            XFree(name);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The processes whose command line holds argument.
std::vector<pid_t> ProcessesWith(const QByteArray& argument) {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
        char* end = nullptr;
        const long pid = strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) {
            continue;
        }
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(argument)) {
            pids.push_back(static_cast<pid_t>(pid));
        }
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    return pids;
}

// Ends the processes whose command line holds argument, and waits until they are gone.
void EndProcesses(const QByteArray& argument) {
    for (int signal : {SIGTERM, SIGKILL}) {
        for (const pid_t pid : ProcessesWith(argument)) {
            kill(pid, signal);
        }
        QElapsedTimer timer;
        timer.start();
        while (!ProcessesWith(argument).empty() && timer.elapsed() < 20000) {
            Wait(50);
        }
    }
}

// soffice --writer until its window shows; -1 when it did not within a minute.
qint64 OwnStart(Display* display, const QString& soffice) {
    // A mark to find its processes by afterwards.
    const QByteArray mark = "--accept=pipe,name=bench-own-start;urp;";
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(soffice, {QStringLiteral("--nologo"), QStringLiteral("--norestore"),
                            QStringLiteral("--writer"), QString::fromLatin1(mark)});
    qint64 elapsed = -1;
    while (timer.elapsed() < 60000) {
        if (WindowShown(display, "LibreOffice Writer")) {
            elapsed = timer.elapsed();
            break;
        }
        usleep(5000);
    }
    EndProcesses(mark);
    process.waitForFinished(10000);
    return elapsed;
}

qint64 Median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int seconds = argc > 2 ? std::max(0, atoi(argv[2])) : 5;

    const std::optional<std::string> office = FindOfficeProgramDir(DefaultOfficeSearch());
    if (!office) {
        fprintf(stderr, "bench_print: LibreOffice is not installed\n");
        return 1;
    }
    if (PrintHelperPath().isEmpty()) {
        fprintf(stderr, "bench_print: quorix-print is not built\n");
        return 1;
    }
    const QString soffice = QString::fromStdString(*office) + QStringLiteral("/soffice");

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QProcess xvfb;
    xvfb.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24")});
    QByteArray number;
    while (!number.contains('\n') && xvfb.waitForReadyRead(30000)) {
        number += xvfb.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        fprintf(stderr, "bench_print: Xvfb gave no display\n");
        return 1;
    }
    const QByteArray displayName = ":" + number.trimmed();
    qputenv("DISPLAY", displayName);
    Display* display = XOpenDisplay(displayName.constData());
    if (display == nullptr) {
        fprintf(stderr, "bench_print: cannot open the display\n");
        return 1;
    }

    // The profile, made once: no round pays for it.
    QProcess::execute(soffice, {QStringLiteral("--terminate_after_init")});

    std::vector<BoxRequest> failures;
    SetBoxResponder([&failures](const BoxRequest& request) {
        failures.push_back(request);
        return BoxAnswer::Ok;
    });
    bool finished = false;
    // One print command of job, from 打印 to its end.
    auto print = [&finished](CPrintJob& job, const QString& text) -> qint64 {
        finished = false;
        QElapsedTimer timer;
        timer.start();
        job.Start(text);
        while (!finished) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return timer.elapsed();
    };
    auto newJob = [&finished] {
        auto job = std::make_unique<CPrintJob>(nullptr);
        QObject::connect(job.get(), &CPrintJob::Finished, [&finished](bool) { finished = true; });
        return job;
    };
    const QByteArray pipeMark =
        QByteArray("--accept=pipe,name=") + OfficePipeName(*office).c_str() + ";urp;";
    const QString record = QStringLiteral(
        "     接地阻抗/3A/双频\r\n\r\n         Rx=1.215kΩ\r\n         Zx=1.234kΩ\r\n"
        "         Vx=12.35V\r\n         Ix=2.980A\r\n         φ=10.00°\r\n    2025-03-09 08:05:07");
    // The operator's path: a new session shows the record, 打印 follows after delayMs.
    auto operatorPrint = [&](int delayMs) -> qint64 {
        std::unique_ptr<CPrintJob> job = newJob();
        job->Prepare();
        Wait(delayMs);
        const qint64 elapsed = print(*job, record);
        job.reset();
        EndProcesses(pipeMark);
        return elapsed;
    };

    std::vector<qint64> own, first, second, atOnce, later;
    printf("round  own start  first preview  second preview  at once  after %d s  (ms)\n", seconds);
    for (int round = 1; round <= rounds; ++round) {
        own.push_back(OwnStart(display, soffice));
        std::unique_ptr<CPrintJob> job = newJob();
        first.push_back(print(*job, record));
        second.push_back(print(*job, record));
        job.reset();
        EndProcesses(pipeMark);
        atOnce.push_back(operatorPrint(0));
        later.push_back(operatorPrint(seconds * 1000));
        printf("%5d  %9lld  %13lld  %14lld  %7lld  %9lld\n", round,
               static_cast<long long>(own.back()), static_cast<long long>(first.back()),
               static_cast<long long>(second.back()), static_cast<long long>(atOnce.back()),
               static_cast<long long>(later.back()));
        fflush(stdout);
    }
    const qint64 ownMedian = Median(own);
    auto ratio = [ownMedian](qint64 value) {
        return ownMedian > 0 ? static_cast<double>(value) / static_cast<double>(ownMedian) : 0.0;
    };
    printf("median %8lld  %13lld  %14lld  %7lld  %9lld\n", static_cast<long long>(ownMedian),
           static_cast<long long>(Median(first)), static_cast<long long>(Median(second)),
           static_cast<long long>(Median(atOnce)), static_cast<long long>(Median(later)));
    printf(
        "first preview / own start (target <= 1.5): cold %.2f, at once %.2f, after %d s %.2f;"
        " second preview: %lld ms (target <= 300)\n",
        ratio(Median(first)), ratio(Median(atOnce)), seconds, ratio(Median(later)),
        static_cast<long long>(Median(second)));
    XCloseDisplay(display);
    for (const BoxRequest& failure : failures) {
        fprintf(stderr, "print failed: %s\n", failure.text.toUtf8().constData());
    }
    const bool ownFailed = std::find(own.begin(), own.end(), -1) != own.end();
    if (ownFailed) {
        fprintf(stderr, "LibreOffice's own window did not show\n");
    }
    return failures.empty() && !ownFailed ? 0 : 1;
}

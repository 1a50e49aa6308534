// quorix-print: opens the record read from standard input in a new LibreOffice Writer document
// shown in print preview, and reports the outcome by its exit status and one line of text (see
// PrintStatus.h). With --prepare it makes LibreOffice ready for a print ahead of need; with
// --end-unused it ends a LibreOffice that shows no window. The program runs it as a separate
// process, so that a LibreOffice that starts slowly, hangs or is missing never holds up the
// program's window. The only executable that loads LibreOffice's UNO libraries; the program hands
// it their folder in LD_LIBRARY_PATH.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export/OfficeLocation.h"
#include "export/PrintStatus.h"
#include "export/WriterSession.h"

// The helper's fixed report lines are translated by the window (context "quorix-print"),
// which shows them; lupdate finds them by this mark.
#define QUORIX_TRANSLATE_NOOP(context, text) text

namespace {

// Longest time from start to the preview, LibreOffice's start included, unless --deadline-ms says
// otherwise. The program ends this process if it takes longer still.
constexpr long kDefaultDeadlineMs = 50000;

std::mutex g_reportLock;

// Writes the one line and ends the process; whoever reports first (the work or the watchdog)
// is the one heard. The UNO runtime is left as it is: its clean-up can block on a LibreOffice
// that does not answer.
[[noreturn]] void Report(PrintStatus status, const std::string& line) {
    g_reportLock.lock();
    RemoveRecordFile();
    const std::string text = line + "\n";
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
    _exit(status);
}

// Asked to end (the program closes, or gives up on this process): leave no file behind.
void OnEndSignal(int signal) {
    RemoveRecordFile();
    _exit(128 + signal);
}

[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "quorix-print: " << problem << "\n"
              << "usage: quorix-print [--office PROGRAM_DIR] [--deadline-ms N] < record.txt\n"
              << "       quorix-print --prepare [--office PROGRAM_DIR] [--deadline-ms N]\n"
              << "       quorix-print --end-unused [--starting] [--office PROGRAM_DIR] "
                 "[--deadline-ms N]\n";
    Report(kPrintUsage, "quorix-print: " + problem);
}

// A line heard by the program as soon as it is written, before the report.
void Say(const char* line) {
    fputs(line, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find('\n', begin);
        lines.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) {
            return lines;
        }
        begin = end + 1;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = OnEndSignal;
        sigaction(signal, &action, nullptr);
    }
    std::optional<std::string> office;
    long deadlineMs = kDefaultDeadlineMs;
    enum class Mode { Print, Prepare, EndUnused } mode = Mode::Print;
    bool starting = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--office" || arg == "--deadline-ms") && i + 1 >= argc) {
            Usage(arg + " needs a value");
        }
        if (arg == "--prepare" && mode == Mode::Print) {
            mode = Mode::Prepare;
        } else if (arg == "--end-unused" && mode == Mode::Print) {
            mode = Mode::EndUnused;
        } else if (arg == "--starting") {
            starting = true;
        } else if (arg == "--office") {
            office = argv[++i];
        } else if (arg == "--deadline-ms") {
            char* end = nullptr;
            deadlineMs = strtol(argv[++i], &end, 10);
            if (*end != '\0' || deadlineMs <= 0) {
                Usage("bad --deadline-ms value");
            }
        } else {
            Usage("unknown argument " + arg);
        }
    }
    if (starting && mode != Mode::EndUnused) {
        Usage("--starting goes with --end-unused");
    }

    const auto started = std::chrono::steady_clock::now();
    std::thread([started, deadlineMs] {
        std::this_thread::sleep_until(started + std::chrono::milliseconds(deadlineMs));
        Report(kPrintNoAnswer, "LibreOffice 在 " + std::to_string((deadlineMs + 999) / 1000) +
                                   " 秒内没有响应（" + g_writerStage.load() + "）。");
    }).detach();

    std::string text;
    if (mode == Mode::Print) {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            Usage("cannot read the record from standard input");
        }
    }

    if (!office) {
        office = FindOfficeProgramDir(DefaultOfficeSearch());
        if (!office) {
            Report(kPrintOfficeMissing,
                   QUORIX_TRANSLATE_NOOP("quorix-print", "未找到 LibreOffice。"));
        }
    } else if (!IsOfficeProgramDir(*office)) {
        Report(kPrintOfficeMissing, "未找到 LibreOffice：" + *office + " 中没有 soffice。");
    }
    const std::string pipe = OfficePipeName(*office);
    WriterResult result;
    switch (mode) {
        case Mode::Print:
            result = OpenRecordInPrintPreview(*office, pipe, SplitLines(text));
            break;
        case Mode::Prepare:
            result = PrepareOffice(
                *office, pipe, [] { Say(kPrepareStartingLine); },
                [] { Say(kPrepareListeningLine); });
            break;
        case Mode::EndUnused:
            result = EndUnusedOffice(*office, pipe, starting);
            break;
    }
    Report(result.status, result.detail);
}

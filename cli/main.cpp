// quorix-cli: the instrument from scripts. Parses and checks the command line before
// anything is sent, opens the port, runs one command and exits with a status a script can
// tell apart (see cli/ExitCodes.h and the man page quorix-cli.1).

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliArchive.h"
#include "cli/CliSettings.h"
#include "cli/CliTranslation.h"
#include "cli/Commands.h"
#include "cli/PortAccess.h"
#include "cli/ReportCommand.h"
#include "cli/RequestEngine.h"
#include "cli/RunOptions.h"
#include "cli/Session.h"
#include "settings/SettingsFolder.h"

namespace {

// The text printed for --help after either parse, with exit status 0. It is kept by hand, apart
// from the parsers below, so a new command or option has to be added to both.
const char kUsage[] =
    "Usage: quorix-cli [OPTIONS] COMMAND [ARGUMENTS]\n"
    "Drives the earthing-impedance tester on a serial line from scripts.\n"
    "\n"
    "Commands:\n"
    "  info                          memo texts and the instrument's current parameters\n"
    "  measure [RUN OPTIONS]         run a measurement; progress on stderr, result on stdout\n"
    "  records list                  the records stored in the instrument\n"
    "  records get N                 record N\n"
    "  records delete N              delete record N (the ones behind it move up)\n"
    "  records clear                 delete every record\n"
    "  records download [--out FILE] every record\n"
    "  memo get [device|tester|location]\n"
    "                                the three memo texts, or the one named\n"
    "  memo set device|tester|location TEXT\n"
    "                                store a memo text (0-9, A-Z, a-z, blank; at most 8)\n"
    "  power on [--current A] [--freq F]\n"
    "                                switch the test power source on (power source mode)\n"
    "  power off                     switch it off\n"
    "  report --location TEXT | --device TEXT [--from DATE] [--to DATE] [--limit OHM]\n"
    "         [--org TEXT] [--remark TEXT] --out FILE.pdf|FILE.odt\n"
    "                                a test report of the archive's measurements (no port)\n"
    "\n"
    "Options (before or after the command):\n"
    "  --port COMn|DEVICE   serial port (default: Config.ini of the program, else COM1)\n"
    "  --baud N             baud rate (default: Config.ini, else 9600)\n"
    "  --json               output as JSON\n"
    "  --csv                output as CSV with a header line\n"
    "  --timeout S          seconds to wait for each answer (default 5)\n"
    "  --run-timeout S      seconds a measurement or power-on may take (default 120)\n"
    "  --archive TARGET     measure, records download: keep the results in this archive;\n"
    "                       report: read this archive (SQLite file or postgresql:// URL;\n"
    "                       default: the window's)\n"
    "  --no-archive         measure, records download: keep them nowhere\n"
    "  -h, --help           show this text\n"
    "\n"
    "Run options of measure:\n"
    "  --item impedance|voltage-stake|current-stake|resistivity   (default impedance)\n"
    "  --current 1|2|3|4|5  test current in amperes (default 3)\n"
    "  --freq F|F1/F2|dual  45, 50, 55, 60, 65, 47.5, 52.5, 40, or dual: 45/55, 55/65,\n"
    "                       47.5/52.5, 40/60 (default dual, 45/55)\n"
    "  --spacing equal|unequal, --distance A[,B]\n"
    "                       resistivity only: equal A 0-255 m, unequal A,B 0-999 m each\n"
    "                       (default equal, 20)\n"

    "\n"
    "Options of report:\n"
    "  --location TEXT, --device TEXT   the measurements at this location, of this device\n"
    "  --from DATE, --to DATE           instrument dates, YYYY-MM-DD, both days included\n"
    "  --limit OHM          judge each earthing-impedance run against this limit\n"
    "  --org TEXT           organisation in the header (default: the one the window saved)\n"
    "  --remark TEXT        remark printed above the signatures\n"
    "\n"
    "Exit status: 0 done, 1 output or archive not written, 2 bad usage (or no measurement\n"
    "for the report), 3 port cannot be opened or went away, 4 no answer within the time-out,\n"
    "5 the instrument reported an error, 130 interrupted (Ctrl+C), 143 terminated.\n"
    "See quorix-cli(1).\n";

// Prints only a non-empty message and passes the code through unchanged. main ends with Fail on
// the success path too, where a CliError carrying kExitOk and no message prints nothing.
int Fail(const CliError& error) {
    if (!error.message.empty()) {
        std::fprintf(stderr, "quorix-cli: %s\n", error.message.c_str());
    }
    return error.code;
}

// Every usage error ends with the help hint and exits with kExitUsage.
int Usage(const std::string& message) {
    return Fail({kExitUsage, message + " (see quorix-cli --help)"});
}

// QString::toStdString yields UTF-8, so messages and arguments reach stdio as UTF-8 whatever the
// locale.
std::string S(const QString& text) {
    return text.toStdString();
}

// The options every command takes, before or after the command word.
void AddCommonOptions(QCommandLineParser& parser) {
    // Added to both parsers, so the common options are accepted before and after the command word.
    // --out is common here even though only records download uses it; the later checks refuse it
    // elsewhere.
    parser.addOptions({
        {"port", "Serial port.", "COMn|DEVICE"},
        {"baud", "Baud rate.", "N"},
        {"json", "Output as JSON."},
        {"csv", "Output as CSV."},
        {"timeout", "Seconds for each answer.", "S"},
        {"run-timeout", "Seconds for a run.", "S"},
        {"archive", "Archive to keep results in.", "TARGET"},
        {"no-archive", "Keep results nowhere."},
        {"out", "Output file.", "FILE"},
        {{"h", "help"}, "Show the help."},
    });
}

// Take is called once per parser. A string option from the second call overwrites the first, so
// the one after the command wins. A flag is OR-ed, so a flag set on either side stays set.
struct CommonOptions {
    std::optional<std::string> port, baud, timeout, runTimeout, archive, out;
    bool json = false, csv = false, help = false, noArchive = false;

    void Take(const QCommandLineParser& parser) {
        auto take = [&](const char* name, std::optional<std::string>& slot) {
            if (parser.isSet(name)) {
                slot = S(parser.value(name));
            }
        };
        take("port", port);
        take("baud", baud);
        take("timeout", timeout);
        take("run-timeout", runTimeout);
        take("archive", archive);
        take("out", out);
        noArchive = noArchive || parser.isSet("no-archive");
        json = json || parser.isSet("json");
        csv = csv || parser.isSet("csv");
        help = help || parser.isSet("help");
    }
};

// Accepts decimal seconds above 0 and up to one day, rounded to the nearest millisecond: "0.5"
// gives 500 ms, "5" gives 5000 ms.
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
    bool ok = false;
    const double seconds = QString::fromStdString(text).toDouble(&ok);
    // The negated comparison also rejects NaN, for which every comparison is false.
    if (!ok || !(seconds > 0) || seconds > 86400) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
}

// Any other word, including the empty string word() returns for a missing argument, gives nullopt,
// which callers turn into a usage error.
std::optional<MemoFieldArg> MemoFieldOf(const std::string& word) {
    if (word == "device") {
        return MemoFieldArg::DeviceNumber;
    }
    if (word == "tester") {
        return MemoFieldArg::Tester;
    }
    if (word == "location") {
        return MemoFieldArg::Location;
    }
    return std::nullopt;
}

// 1 to 100 inclusive, so the cast to uint8_t cannot wrap; "0", "101" and non-numbers give nullopt.
std::optional<uint8_t> ParseRecordNumber(const std::string& text) {
    bool ok = false;
    const int n = QString::fromStdString(text).toInt(&ok);
    if (!ok || n < 1 || n > 100) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(n);
}

}  // namespace

// Parses the command line twice, handles report apart from the port, then checks global options
// and builds the command as a closure. Only after every argument passes does it open the archive,
// probe and open the port, run the closure once and close the engine.
int main(int argc, char** argv) {
    // Signals are read from a signalfd by every wait, so Ctrl+C ends the run cleanly. The
    // mask is set before any thread starts; the driver's thread inherits it.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    // Non-blocking, so the read before the port opens returns at once when no signal is pending.
    const int signalFd = signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0) {
        // Without the signalfd a signal ends the program the plain way rather than never.
        pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
    }

    // Runs before any application object exists; a second install with the application object
    // follows when one is created further down.
    InstallCliTranslation(ChooseLanguage(std::nullopt, SettingsFolder()));

    // parse() on a list needs no application object, unlike process(), so argv is converted here
    // with the local 8-bit encoding.
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }

    QCommandLineParser global;
    AddCommonOptions(global);
    // Everything from the command word on goes to rest untouched, so command options such as
    // --item are not refused as unknown here. Example: "--json measure --item voltage-stake"
    // leaves rest = measure, --item, voltage-stake.
    global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!global.parse(args)) {
        return Usage(S(global.errorText()));
    }
    CommonOptions common;
    common.Take(global);
    QStringList rest = global.positionalArguments();
    // Checked before the command is required, so "quorix-cli --help" alone prints the text.
    if (common.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (rest.isEmpty()) {
        return Usage("no command given");
    }
    // Removes the command word, so rest holds only what followed it.
    const std::string command = S(rest.takeFirst());

    // The command's own options and arguments (the common ones may follow the command too).
    QCommandLineParser sub;
    // info, memo and records take no options beyond the common ones, so their parser is left with
    // those.
    AddCommonOptions(sub);
    if (command == "measure") {
        sub.addOptions({{"item", "", "ITEM"},
                        {"current", "", "A"},
                        {"freq", "", "F"},
                        {"spacing", "", "S"},
                        {"distance", "", "A[,B]"}});
    } else if (command == "power") {
        sub.addOptions({{"current", "", "A"}, {"freq", "", "F"}});
    } else if (command == "report") {
        sub.addOptions({{"location", "", "TEXT"},
                        {"device", "", "TEXT"},
                        {"from", "", "DATE"},
                        {"to", "", "DATE"},
                        {"limit", "", "OHM"},
                        {"org", "", "TEXT"},
                        {"remark", "", "TEXT"}});
    } else if (command != "info" && command != "memo" && command != "records") {
        return Usage("unknown command \"" + command +
                     "\": use info, measure, records, memo, power or report");
    }
    // The parser skips the first element as the program name, so one is put in front of rest;
    // otherwise the first real argument would be lost.
    if (!sub.parse(QStringList{"quorix-cli " + QString::fromStdString(command)} + rest)) {
        return Usage(command + ": " + S(sub.errorText()));
    }
    common.Take(sub);
    // Help may also follow the command, as in "quorix-cli measure --help".
    if (common.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const QStringList words = sub.positionalArguments();
    // Gives the empty string past the end, so the checks below can quote or test a missing word
    // without bounds checks.
    auto word = [&](qsizetype i) { return i < words.size() ? S(words[i]) : std::string(); };

    // The report reads the archive only: no port, no instrument.
    if (command == "report") {
        if (!words.isEmpty()) {
            return Usage("report: unexpected argument \"" + word(0) + "\"");
        }
        // Refused rather than silently ignored; --archive and --out go on into texts.
        if (common.json || common.csv || common.noArchive || common.port || common.baud ||
            common.timeout || common.runTimeout) {
            return Usage("report takes --archive and --out of the common options, no other");
        }
        ReportTexts texts;
        // Copies only options actually given, so CheckReportOptions can tell an absent option from
        // an empty one.
        auto take = [&](const char* name, std::optional<QString>& slot) {
            if (sub.isSet(name)) {
                slot = sub.value(name);
            }
        };
        take("location", texts.location);
        take("device", texts.device);
        take("from", texts.from);
        take("to", texts.to);
        take("limit", texts.limit);
        take("org", texts.org);
        take("remark", texts.remark);
        texts.out = QString::fromStdString(common.out.value_or(""));
        texts.archive = QString::fromStdString(common.archive.value_or(""));
        CliError reportError;
        const std::optional<ReportRequest> request = CheckReportOptions(texts, &reportError);
        if (!request) {
            return Fail(reportError);
        }
        // Pages are painted without a window: Qt's offscreen platform, whatever the display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The platform variable must be set before this object is built, since the platform is
        // chosen when it is built. It is made only after the report options passed their checks.
        QGuiApplication app(argc, argv);
        return Fail(RunReport(*request));
    }

    // Global options.
    if (common.json && common.csv) {
        return Usage("--json and --csv exclude each other");
    }
    const OutputFormat format = common.json  ? OutputFormat::Json
                                : common.csv ? OutputFormat::Csv
                                             : OutputFormat::Text;
    // Keeps the type's own defaults unless an option overrides them.
    Timeouts timeouts;
    if (common.timeout) {
        const auto t = ParseSeconds(*common.timeout);
        if (!t) {
            return Usage("--timeout: \"" + *common.timeout +
                         "\" is not a time; give seconds above 0, such as 5 or 0.5");
        }
        timeouts.request = *t;
    }
    if (common.runTimeout) {
        const auto t = ParseSeconds(*common.runTimeout);
        if (!t) {
            return Usage("--run-timeout: \"" + *common.runTimeout +
                         "\" is not a time; give seconds above 0, such as 120");
        }
        timeouts.run = *t;
    }
    const PortDefaults defaults = LoadPortDefaults();
    CliError error;
    // Without --port, the default port number is turned into text and goes through the same
    // parser, so one check covers both sources.
    const std::optional<PortChoice> port =
        ParsePortArgument(common.port.value_or(std::to_string(defaults.nPort)), &error);
    if (!port) {
        // The failing port came from the defaults, not the command line, so the message names
        // where it came from and tells the user to give --port.
        if (!common.port) {
            error.message = defaults.source + " names port " + std::to_string(defaults.nPort) +
                            ", which does not exist; give --port";
        }
        return Fail(error);
    }
    int nBaud = defaults.nBaud;
    if (common.baud) {
        bool ok = false;
        nBaud = QString::fromStdString(*common.baud).toInt(&ok);
        // Anything outside 50 to 4,000,000, or not an integer, is a usage error.
        if (!ok || nBaud < 50 || nBaud > 4000000) {
            return Usage("--baud: \"" + *common.baud +
                         "\" is not a baud rate; give one such as 9600 or 115200");
        }
    }

    // The command and its arguments, all checked before the port opens.
    std::function<CliError(CSession&)> run;
    // Captured by reference in the measure and download closures, because the archive is opened
    // only after those closures are built.
    CCliArchive* pArchive = nullptr;  // set once the archive is open
    const std::string action = word(0);
    // Must come before the next branch, which allows memo exactly one word; otherwise "memo get
    // tester" would be refused there as an unexpected argument.
    if (command == "memo" && action == "get" && words.size() == 2) {
        std::optional<MemoFieldArg> which = MemoFieldOf(word(1));
        if (!which) {
            return Usage("memo get: \"" + word(1) +
                         "\" is not a memo field; use device, tester or location");
        }
        run = [format, which](CSession& s) { return RunMemoGet(s, format, which); };
    } else if (command == "info" || (command == "memo" && action == "get") ||
               (command == "records" && (action == "list" || action == "clear")) ||
               (command == "power" && action == "off")) {
        // info takes no words; the others take only their action word. Example: "records list
        // extra" has two words and names "extra" through word(1).
        if (words.size() != (command == "info" ? 0 : 1)) {
            return Usage(command + ": unexpected argument \"" + word(command == "info" ? 0 : 1) +
                         "\"");
        }
        if (command == "info") {
            run = [format](CSession& s) { return RunInfo(s, format); };
        } else if (command == "memo") {
            run = [format](CSession& s) { return RunMemoGet(s, format); };
        } else if (action == "list") {
            run = [format](CSession& s) { return RunRecordsList(s, format); };
        } else if (action == "clear") {
            run = [](CSession& s) { return RunRecordsClear(s); };
        } else {
            run = [](CSession& s) { return RunPowerOff(s); };
        }
    } else if (command == "memo" && action == "set") {
        // The field is checked before the word count, so "memo set foo" reports the bad field
        // first.
        const std::string field = word(1);
        const std::optional<MemoFieldArg> which = MemoFieldOf(field);
        if (!which) {
            return Usage("memo set: \"" + field +
                         "\" is not a memo field; use device, tester or "
                         "location");
        }
        if (words.size() != 3) {
            return Usage("memo set " + field + " takes one TEXT (quote it when it holds blanks)");
        }
        const std::string text = word(2);
        // The text is checked for its characters and length here, before the port opens.
        if (CliError e = CheckMemoText(text); e.code != kExitOk) {
            return Fail(e);
        }
        run = [which, text](CSession& s) { return RunMemoSet(s, *which, text); };
    } else if (command == "records" && (action == "get" || action == "delete")) {
        const auto number = ParseRecordNumber(word(1));
        // A missing, unreadable or out-of-range number all give the same message.
        if (words.size() != 2 || !number) {
            return Usage("records " + action + ": give one record number from 1 to 100");
        }
        if (action == "get") {
            run = [format, n = *number](CSession& s) { return RunRecordsGet(s, n, format); };
        } else {
            run = [n = *number](CSession& s) { return RunRecordsDelete(s, n); };
        }
    } else if (command == "records" && action == "download") {
        if (words.size() != 1) {
            return Usage("records download: unexpected argument \"" + word(1) + "\"");
        }
        const std::string out = common.out.value_or("");
        // An explicitly empty --out is refused; an absent one is passed on as an empty string.
        if (common.out && out.empty()) {
            return Usage("records download: --out needs a file name");
        }
        run = [format, out, &pArchive](CSession& s) {
            return RunRecordsDownload(s, format, out, pArchive);
        };
    } else if (command == "measure" || (command == "power" && action == "on")) {
        if (words.size() != (command == "measure" ? 0 : 1)) {
            return Usage(command + ": unexpected argument \"" + word(command == "measure" ? 0 : 1) +
                         "\"");
        }
        // value() gives an empty string for an option not given, so the Check functions see "" for
        // an absent option. power never registers item, spacing or distance, so sub.parse has
        // already refused them.
        RunOptionTexts texts;
        texts.current = S(sub.value("current"));
        texts.freq = S(sub.value("freq"));
        if (command == "measure") {
            texts.item = S(sub.value("item"));
            texts.spacing = S(sub.value("spacing"));
            texts.distance = S(sub.value("distance"));
        }
        const auto request = command == "measure" ? CheckMeasureOptions(texts, &error)
                                                  : CheckPowerOptions(texts, &error);
        if (!request) {
            return Fail(error);
        }
        if (command == "measure") {
            run = [format, r = *request, &pArchive](CSession& s) {
                return RunMeasure(s, r, format, pArchive);
            };
        } else {
            // By value: the request must outlive this block, unlike pArchive.
            run = [r = *request](CSession& s) { return RunPowerOn(s, r); };
        }
    } else {
        // Only memo, records and power can reach here with an unknown or missing action, so the
        // last choice names power's actions.
        const char* actions = command == "memo"      ? "get or set"
                              : command == "records" ? "list, get, delete, clear or download"
                                                     : "on or off";
        return Usage(command + ": " +
                     (action.empty() ? "no action given" : "\"" + action + "\" is unknown") +
                     "; use " + actions);
    }

    // The archive of measure and records download, opened before anything is sent.
    const bool bArchiveCommand =
        command == "measure" || (command == "records" && action == "download");
    // These checks follow command validation, so an unknown command or action is reported before
    // any misplaced option.
    if (!bArchiveCommand && (common.archive || common.noArchive)) {
        return Usage("--archive and --no-archive apply to measure and records download only");
    }
    if (common.out && !(command == "records" && action == "download")) {
        return Usage("--out applies to records download only");
    }
    if (common.archive && common.noArchive) {
        return Usage("--archive and --no-archive exclude each other");
    }
    if (common.archive && common.archive->empty()) {
        return Usage("--archive needs a file or a postgresql:// URL");
    }
    // Qt SQL wants the application object, and so does the translation of the CSV header. It
    // is made only here: nothing printed depends on the locale it sets.
    std::optional<QCoreApplication> app;
    std::unique_ptr<CCliArchive> archive;
    // The CSV path needs the application object even with --no-archive; a measure without archive
    // and without CSV runs without one.
    if ((bArchiveCommand && !common.noArchive) || common.csv) {
        app.emplace(argc, argv);
        InstallCliTranslation(&*app);
    }
    if (bArchiveCommand && !common.noArchive) {
        // An absent --archive is passed as empty text; a given but empty one was refused above.
        archive = CCliArchive::Open(QString::fromStdString(common.archive.value_or("")), &error);
        if (!archive) {
            return Fail(error);
        }
    }
    // Stays null with --no-archive; the measure and download closures read it only when they run.
    pArchive = archive.get();

    // The port: checked first so that the reason for a refusal is clear.
    int nProbeFd = -1;
    // The probe comes before the device link and the engine, so a port that is busy or missing is
    // reported on its own.
    if (CliError e = ProbePort(*port, &nProbeFd); e.code != kExitOk) {
        return Fail(e);
    }
    // Whatever way main is left from here, the tty is left usable for the next user.
    struct ProbeRelease {
        // A reference, so the destructor releases whatever nProbeFd holds when main is left.
        int& fd;
        ~ProbeRelease() { ReleaseExclusiveUse(fd); }
    } probeRelease{nProbeFd};
    // Port number 0 means the port was named by a device path; Link supplies a number for the
    // engine. Declared before the engine, so it is destroyed after it.
    CDevicePortLink deviceLink;
    int nPort = port->nPort;
    if (nPort == 0) {
        nPort = deviceLink.Link(port->device, &error);
        if (nPort == 0) {
            return Fail(error);
        }
    }
    // A signal that came while the arguments, the port and the archive were checked ends the
    // command before anything is sent.
    if (signalfd_siginfo info{};
        signalFd >= 0 && read(signalFd, &info, sizeof info) == sizeof info) {
        return info.ssi_signo == SIGTERM ? 128 + SIGTERM : kExitInterrupted;
    }
    // Gets the signal descriptor, possibly -1, so its waits can end on Ctrl+C or SIGTERM.
    CRequestEngine engine(signalFd);
    if (!engine.Open(nPort, nBaud)) {
        std::string reason;
        // Each driver message goes on its own line after the colon, e.g. "COM3 cannot be opened at
        // 9600 baud:" followed by the texts.
        for (const std::string& text : engine.PortErrors()) {
            reason += "\n" + text;
        }
        return Fail({kExitPort, port->name + " cannot be opened at " + std::to_string(nBaud) +
                                    " baud" + (reason.empty() ? "" : ":" + reason)});
    }
    CSession session(engine, timeouts, port->name);
    error = run(session);
    // The deferred error is taken only when the command itself succeeded, so the first failure
    // decides the exit status.
    if (error.code == kExitOk) {
        error = session.TakeDeferredError();
    }
    // Reached on success and on failure of the command alike, with at most one second for closing.
    engine.Close(std::chrono::milliseconds(1000));
    return Fail(error);
}

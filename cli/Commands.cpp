/*
 * Carries out the quorix-cli commands on a CSession. Each Run function wraps its conversation with
 * the instrument in Connected (connect, body, disconnect) and then writes the result to stdout as
 * JSON, CSV or screen-like text. Progress and notes go to stderr. Memory commands run one
 * CMemoryDownload whose CReadListener fills a MemoryRead. Measurement and power-on loop over the
 * engine's answers against two deadlines. Results and downloaded records are kept in the archive,
 * when one is given, before they are written. When several failures occur, the first becomes the
 * command's exit code.
 */
#include "cli/Commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <QDateTime>

#include "archive/ArchiveCsv.h"
#include "protocol/MemoCode.h"
#include "protocol/MemoryDownload.h"
#include "screens/RunScreens.h"
#include "screens/ValueFormat.h"

namespace {

using std::chrono::milliseconds;

// RunMemoGet casts the MemoFieldArg value to an index into this vector, so the order must follow
// that enum.
const std::vector<std::string> kMemoColumns = {"device_number", "tester", "location"};
// Keys read from the merged memo and ParametersJson object for the single CSV row of RunInfo, in
// column order.
const std::vector<std::string> kParameterColumns = {"item",         "current_a",   "frequency_mode",
                                                    "f1_hz",        "f2_hz",       "spacing",
                                                    "distance_a_m", "distance_b_m"};
// Matches the keys of the rows that RunRecordsList builds.
const std::vector<std::string> kIndexColumns = {"number", "date"};
void Note(const std::string& text) {
    std::fprintf(stderr, "quorix-cli: %s\n", text.c_str());
}

// A failed write to stdout becomes kExitOutput, so an output error outranks any later error.
CliError Output(const std::string& text) {
    if (!WriteStdout(text)) {
        return {kExitOutput, "cannot write the output"};
    }
    return {};
}

// Measurements as CSV are the archive's CSV: the same header, the same row of an entry.
std::string ArchiveCsvText(const std::vector<ArchiveEntry>& entries) {
    // The header comes first, then one row per entry. An empty vector yields the header alone.
    QByteArray bytes = CsvHeader();
    for (const ArchiveEntry& entry : entries) {
        bytes += CsvRow(entry);
    }
    return bytes.toStdString();
}

// Runs body between connect and disconnect; a failure inside still disconnects (quietly).
// An unanswered disconnect after a body that succeeded is the session's deferred error.
template <class Body>
CliError Connected(CSession& session, Body body, MemoTexts* pMemos = nullptr) {
    // When connecting fails there is nothing to close, so no disconnect is attempted.
    if (CliError error = session.Connect(pMemos); error.code != kExitOk) {
        return error;
    }
    CliError error = body();
    if (error.code != kExitOk) {
        // kExitPort means the port itself failed, so no disconnect is sent over it.
        if (error.code != kExitPort) {
            session.DisconnectQuietly();
        }
        return error;
    }
    session.Disconnect();
    return {};
}

std::string FrequencyText(const ParameterBlock& block) {
    // An unknown mode/frequency pair is not an error: the code is shown instead.
    const auto pair = NominalFrequencies(block.mode, block.frequency);
    if (!pair) {
        return "unknown (code " + std::to_string(block.frequency) + ")";
    }
    // Whole values print without decimals and others with one: 45 gives "45", 47.5 gives "47.5".
    auto hz = [](double f) { return FormatFixed(f, f == static_cast<int>(f) ? 0 : 1); };
    // For example, a dual pair of 45 and 55 gives "dual, 45/55 Hz".
    return block.mode == FrequencyMode::Single
               ? "single, " + hz(pair->f1Hz) + " Hz"
               : "dual, " + hz(pair->f1Hz) + "/" + hz(pair->f2Hz) + " Hz";
}

// The labels are padded to the same width, so the values line up in a column.
std::string MemoLines(const MemoTexts& memos) {
    return "device number: " + TrimMemo(memos.DeviceNumber()) +
           "\ntester:        " + TrimMemo(memos.Tester()) +
           "\nlocation:      " + TrimMemo(memos.Location()) + "\n";
}

// The instrument's memory as the one download conversation reads it (the index alone, or
// the index and every record it names), with the records in the order they came.
struct MemoryRead {
    // Set only once ReadMemory has run the download. RunRecordsDownload uses it to tell a failed
    // connect (nothing read) from a download that ended early.
    bool bRan = false;
    CMemoryDownload::Outcome outcome;
    std::vector<std::pair<HistoryIndexEntry, StoredRecord>> records;
};

class CReadListener final : public CMemoryDownload::Listener {
public:
    explicit CReadListener(MemoryRead& read) : m_read(read) {}

    // Returns true for every record and keeps each one in arrival order. This is why End::NotKept
    // is treated as complete below.
    bool OnRecord(const HistoryIndexEntry& entry, const StoredRecord& record) override {
        m_read.records.emplace_back(entry, record);
        return true;
    }
    // Only the first call, with done == 0, prints the total, so the count appears once.
    void OnProgress(int done, int total) override {
        if (done == 0) {
            Note("reading " + std::to_string(total) + (total == 1 ? " record" : " records"));
        }
    }
    // The outcome is stored here; ReadMemory reads it back after Run returns.
    void OnFinished(const CMemoryDownload::Outcome& outcome) override { m_read.outcome = outcome; }

private:
    MemoryRead& m_read;
};

// Runs the download on the session's line; each wait is the request time-out. The error of
// a download that did not run to its end (the line lost, a signal, an index damaged twice);
// an index that stopped short and skipped records are left to the caller.
CliError ReadMemory(CSession& session, CMemoryDownload::Scope scope, MemoryRead* pRead) {
    CReadListener listener(*pRead);
    const milliseconds wait = session.Limits().request;
    // The same request time-out is passed for both waits the download takes.
    CMemoryDownload download(session.Engine().DownloadLink(), listener, {wait, wait});
    download.Start(scope);
    session.Engine().Run(download);
    pRead->bRan = true;
    const CMemoryDownload::Outcome& outcome = pRead->outcome;
    // An empty index means the failure came while the index itself was being read.
    const std::string what =
        outcome.index.empty() ? "the instrument's index" : "the instrument's records";
    switch (outcome.end) {
        case CMemoryDownload::End::LineLost:
            return session.WaitError(WaitResult::PortGone, what, wait);
        case CMemoryDownload::End::Cancelled:
            return session.WaitError(WaitResult::Interrupted, what, wait);
        case CMemoryDownload::End::IndexDamaged:
            return {kExitNoAnswer, "the instrument's index came damaged twice: check the line"};
        case CMemoryDownload::End::Complete:
        // OnRecord never refuses a record, so this end carries no error here.
        case CMemoryDownload::End::NotKept:  // every record is kept here
            break;
    }
    return {};
}

// Entries that stopped short of the count they announce (one lost on the line).
CliError ShortIndexError(const CMemoryDownload::Outcome& outcome) {
    // For example, 9 entries listed of 12 announced gives "stopped after 9 of 12 entries".
    if (outcome.NotListed() == 0) {
        return {};
    }
    return {kExitNoAnswer,
            "the instrument's index stopped after " + std::to_string(outcome.Listed()) + " of " +
                std::to_string(outcome.announced) + " entries (damaged on the line?)"};
}

// The index alone; one that stopped short is refused.
CliError ReadIndex(CSession& session, std::vector<HistoryIndexEntry>* pEntries) {
    MemoryRead read;
    if (CliError e = ReadMemory(session, CMemoryDownload::Scope::IndexOnly, &read);
        e.code != kExitOk) {
        return e;
    }
    *pEntries = read.outcome.index;
    return ShortIndexError(read.outcome);
}

// A linear search by number. The returned pointer points into entries and is valid only while that
// vector lives and is unchanged.
const HistoryIndexEntry* FindEntry(const std::vector<HistoryIndexEntry>& entries, uint8_t number) {
    for (const HistoryIndexEntry& entry : entries) {
        if (entry.number == number) {
            return &entry;
        }
    }
    return nullptr;
}

// The message assumes records are numbered 1 to count: asking for 7 with 5 stored says "it holds
// records 1 to 5".
CliError NotStored(uint8_t number, size_t count) {
    return {kExitUsage, "record " + std::to_string(number) + " is not stored in the instrument (" +
                            (count == 0 ? std::string("it holds no records")
                                        : "it holds records 1 to " + std::to_string(count)) +
                            ")"};
}

CliError ReadRecord(CSession& session, uint8_t number, StoredRecord* pRecord) {
    Response response;
    CliError error = session.Request([&] { session.Link().ReadHistoryRecord(number); },
                                     {ResponseCode::HistoryRecord},
                                     "record " + std::to_string(number), &response);
    if (error.code != kExitOk) {
        return error;
    }
    // A payload that DecodeRecord rejects is an instrument error, not a line error.
    const auto record = DecodeRecord(response.payload);
    if (!record) {
        return {kExitInstrument, "record " + std::to_string(number) + " came back damaged"};
    }
    *pRecord = *record;
    return {};
}

// The message of a power source error code, as the console shows it.
std::string PowerErrorText(uint8_t code) {
    // Eight bytes hold "0x", two hex digits and the terminator for any uint8_t. Code 0x1a gives
    // "power source error 0x1a".
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", code);
    std::string text = std::string("power source error ") + hex;
    // Codes with unknown advice show the code alone.
    switch (AdviceForPowerError(code)) {
        case PowerErrorAdvice::Restart:
            return text + ": switch the instrument off and on again";
        case PowerErrorAdvice::TestAgain:
            return text + ": test again";
        case PowerErrorAdvice::Unknown:
            break;
    }
    return text;
}

// Progress on stderr: a bar on a terminal, plain lines otherwise.
class CProgress {
public:
    // Decided once per object: stderr being a terminal selects the redrawn bar, otherwise one
    // plain line per sample.
    CProgress() : m_bTerminal(isatty(STDERR_FILENO) != 0) {}
    // Ends any bar left open, so later stderr output starts on a fresh line.
    ~CProgress() { End(); }

    // The bar line is ended first, so the status text is not written onto it.
    void Status(const std::string& text) {
        End();
        Note(text);
    }
    void Sample(const ProgressSample& sample, int count) {
        // Each sample counts 5 %, so 20 samples reach 100 %. Count 7 gives 35 % and a bar of 7 '#'
        // and 13 '.'. Beyond 20 the number exceeds 100 while the bar stays full.
        const int percent = 5 * count;
        const std::string values = "Ix=" + FormatFixed(TruncateToTenth(sample.currentAmperes), 1) +
                                   "A f=" + FormatFixed(TruncateToTenth(sample.frequencyHz), 1) +
                                   "Hz Z=" + FormatProgressImpedance(sample.ImpedanceOhms());
        if (m_bTerminal) {
            const int filled = std::min(percent, 100) / 5;
            // "\r" returns to the start of the line to overwrite the previous bar, and "\033[K"
            // clears what a longer earlier line left behind.
            std::string bar = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                              std::string(static_cast<size_t>(20 - filled), '.') + "] " +
                              std::to_string(percent) + "% " + values + "\033[K";
            std::fputs(bar.c_str(), stderr);
            std::fflush(stderr);
            // Remembers that the bar line has no newline yet, for End.
            m_bOpenLine = true;
        } else {
            Note("progress " + std::to_string(percent) + "% " + values);
        }
    }
    void End() {
        if (m_bOpenLine) {
            std::fputs("\n", stderr);
            m_bOpenLine = false;
        }
    }

private:
    bool m_bTerminal;
    bool m_bOpenLine = false;
};

// Starts a run (a measurement or the power source) with the request's parameter block, after
// dropping whatever answers are still waiting.
void StartRun(CSession& session, const ParameterBlock& p) {
    // Stale answers are dropped first, so they cannot be read as answers to this run.
    session.Engine().DropResponses();
    session.Link().StartTest(Code(p.item), Code(p.current), Code(p.mode), p.frequency,
                             Code(p.spacing), static_cast<int16_t>(p.distanceA),
                             static_cast<int16_t>(p.distanceB));
}

// Sends the back command after a run that did not end normally and waits a little for the
// title screen; a further signal or no answer does not matter here.
void LeaveRun(CSession& session, bool bPower) {
    CRequestEngine& engine = session.Engine();
    // Anything queued is dropped, then PowerOff for a power run or Back for a measurement. The
    // wait is at most the request time-out, capped at 2 s, and its result is ignored.
    engine.DropResponses();
    if (bPower) {
        session.Link().PowerOff();
    } else {
        session.Link().Back();
    }
    engine.Await({bPower ? ResponseCode::PowerOff : ResponseCode::TitleScreen},
                 std::min(session.Limits().request, milliseconds(2000)), nullptr);
}

// Declared ahead because RunMeasure uses it and its definition follows RunMeasure.
CliError WriteResult(const RunRequest& run, const MeasurementResult& result,
                     const ArchiveEntry& entry, OutputFormat format);

}  // namespace

CliError CheckMemoText(const std::string& text) {
    // size() counts bytes, so each multi-byte UTF-8 character uses several of the kMemoLength
    // places.
    if (text.size() > kMemoLength) {
        return {kExitUsage, "memo text \"" + text + "\" is too long: at most " +
                                std::to_string(kMemoLength) + " characters"};
    }
    for (char ch : text) {
        // Checked byte by byte. A byte of 0x80 or above is part of a multi-byte character and
        // cannot be printed alone, so it is named generically.
        if (MemoCharset.find(ch) == std::string_view::npos) {
            const std::string what = static_cast<unsigned char>(ch) >= 0x80
                                         ? std::string("a non-ASCII character")
                                         : "'" + std::string(1, ch) + "'";
            return {kExitUsage, "memo text \"" + text + "\" holds " + what +
                                    ", which the instrument cannot store: use 0-9, A-Z, a-z "
                                    "and the blank"};
        }
    }
    return {};
}

CliError RunInfo(CSession& session, OutputFormat format) {
    MemoTexts memos;
    // Stays empty when the request fails or the payload does not decode.
    std::optional<ParameterBlock> block;
    CliError error = Connected(
        session,
        [&]() -> CliError {
            Response response;
            CliError e = session.Request([&] { session.Link().ReadParameters(); },
                                         {ResponseCode::ParametersRead},
                                         "the instrument's parameters", &response);
            if (e.code == kExitOk) {
                block = DecodeParameters(response.payload);
            }
            return e;
        },
        &memos);
    if (error.code != kExitOk) {
        return error;
    }
    // A payload that DecodeParameters rejects does not fail the command: the default-constructed
    // block is shown instead.
    const ParameterBlock p = block.value_or(ParameterBlock{});
    switch (format) {
        case OutputFormat::Json: {
            QJsonObject o = MemoJson(memos);
            o.insert("parameters", ParametersJson(p));
            return Output(JsonText(o));
        }
        case OutputFormat::Csv: {
            QJsonObject o = MemoJson(memos);
            const QJsonObject params = ParametersJson(p);
            // The parameters are merged into the memo object, so the whole info fits one CSV row.
            for (auto it = params.begin(); it != params.end(); ++it) {
                o.insert(it.key(), it.value());
            }
            std::vector<std::string> columns = kMemoColumns;
            columns.insert(columns.end(), kParameterColumns.begin(), kParameterColumns.end());
            return Output(CsvText(columns, {o}));
        }
        case OutputFormat::Text:
            break;
    }
    std::string text = MemoLines(memos);
    text += "item:          " + ItemKey(p.item) + " (" + ShownItemName(p.item) + ")\n";
    text += "current:       " + std::to_string(CurrentAmperes(p.current)) + " A\n";
    text += "frequency:     " + FrequencyText(p) + "\n";
    text +=
        std::string("spacing:       ") + (p.spacing == Spacing::Equal ? "equal" : "unequal") + "\n";
    // Equal spacing shows distance a alone; unequal shows a and b.
    text += p.spacing == Spacing::Equal ? "distance:      " + std::to_string(p.distanceA) + " m\n"
                                        : "distance:      a=" + std::to_string(p.distanceA) +
                                              " m, b=" + std::to_string(p.distanceB) + " m\n";
    return Output(text);
}

CliError RunMemoGet(CSession& session, OutputFormat format, std::optional<MemoFieldArg> field) {
    MemoTexts memos;
    CliError error = Connected(
        session, [] { return CliError{}; }, &memos);
    if (error.code != kExitOk) {
        return error;
    }
    QJsonObject values = MemoJson(memos);
    std::vector<std::string> columns = kMemoColumns;
    if (field) {
        // One field: its value alone, or the one key of the JSON object and CSV.
        const std::string key = kMemoColumns[static_cast<std::size_t>(*field)];
        values = {{QString::fromStdString(key), values.value(QString::fromStdString(key))}};
        columns = {key};
    }
    switch (format) {
        case OutputFormat::Json:
            return Output(JsonText(values));
        case OutputFormat::Csv:
            return Output(CsvText(columns, {values}));
        case OutputFormat::Text:
            break;
    }
    if (field) {
        // The single value is printed alone, without a label, for use in scripts.
        return Output(values.begin()->toString().toStdString() + "\n");
    }
    return Output(MemoLines(memos));
}

CliError RunMemoSet(CSession& session, MemoFieldArg field, const std::string& text) {
    const MemoCodeBlock codes = MemoTextToCodes(text);
    return Connected(session, [&] {
        // Location is handled after the switch, so every path returns a request.
        switch (field) {
            case MemoFieldArg::DeviceNumber:
                return session.Request([&] { session.Link().SaveDeviceNumber(codes); },
                                       {ResponseCode::DeviceNumberSaved},
                                       "the device number's confirmation");
            case MemoFieldArg::Tester:
                return session.Request([&] { session.Link().SaveTester(codes); },
                                       {ResponseCode::TesterSaved}, "the tester's confirmation");
            case MemoFieldArg::Location:
                break;
        }
        return session.Request([&] { session.Link().SaveLocation(codes); },
                               {ResponseCode::LocationSaved}, "the location's confirmation");
    });
}

CliError RunMeasure(CSession& session, const RunRequest& run, OutputFormat format,
                    CCliArchive* pArchive) {
    std::optional<MeasurementResult> result;
    MemoTexts memos;
    CliError error = Connected(
        session,
        [&]() -> CliError {
            CRequestEngine& engine = session.Engine();
            StartRun(session, run.block);
            CProgress progress;
            const auto start = CRequestEngine::Clock::now();
            const auto runDeadline = start + session.Limits().run;
            int count = 0;
            bool bAnswered = false;
            for (;;) {
                // The first answer within the request time-out, the whole run within its own.
                const auto deadline = bAnswered
                                          ? runDeadline
                                          : std::min(runDeadline, start + session.Limits().request);
                Response response;
                const WaitResult wait = engine.Next(deadline, &response);
                // The bar is ended before the error. The instrument is sent back unless the port
                // is gone, since there is no line to send on then. The error names the stage and
                // the limit that ran out.
                if (wait != WaitResult::Answered) {
                    progress.End();
                    if (wait != WaitResult::PortGone) {
                        LeaveRun(session, false);
                    }
                    return session.WaitError(
                        wait, bAnswered ? "the result" : "the start of the measurement",
                        bAnswered ? session.Limits().run : session.Limits().request);
                }
                // An empty payload reads as status 0, which the checks below treat as a failure.
                const uint8_t p0 = response.payload.empty() ? 0 : response.payload[0];
                switch (response.code) {
                    case ResponseCode::TestPreparing:
                    case ResponseCode::PowerRamp:
                        bAnswered = true;
                        // Only status 1 lets the run go on.
                        if (p0 != 1) {
                            progress.End();
                            LeaveRun(session, false);
                            return {kExitInstrument,
                                    std::string(response.code == ResponseCode::TestPreparing
                                                    ? "sampling"
                                                    : "power source") +
                                        " communication failure in the instrument: switch it off "
                                        "and on again"};
                        }
                        progress.Status(response.code == ResponseCode::TestPreparing
                                            ? "preparing the measurement"
                                            : "power source ramping up");
                        break;
                    case ResponseCode::TestProgress:
                        bAnswered = true;
                        if (const auto sample = DecodeProgress(response.payload)) {
                            // A sample that does not decode is skipped and does not advance the
                            // percentage.
                            progress.Sample(*sample, ++count);
                        }
                        break;
                    case ResponseCode::TestResult:
                        progress.End();
                        result = DecodeResult(response.payload);
                        if (!result) {
                            return {kExitInstrument, "the result came back damaged"};
                        }
                        // Back to the title screen, as the console's return button does.
                        return session.Request([&] { session.Link().Back(); },
                                               {ResponseCode::TitleScreen},
                                               "the title screen after the result");
                    case ResponseCode::PowerError:
                        progress.End();
                        LeaveRun(session, false);
                        return {kExitInstrument, PowerErrorText(p0)};
                    // Other answers are ignored; the loop waits on until the deadline.
                    default:
                        break;
                }
            }
        },
        &memos);
    if (error.code != kExitOk) {
        return error;
    }
    // Kept before it is printed; a failure to keep it still prints it.
    ArchiveEntry entry =
        EntryFromResult(*result, run.block, memos, QDateTime::currentDateTimeUtc());
    CliError kept;
    if (pArchive != nullptr) {
        kept = pArchive->KeepResult(entry);
    }
    // A write error outranks a keeping error. Otherwise the keeping error becomes the exit code
    // after the output.
    if (CliError written = WriteResult(run, *result, entry, format); written.code != kExitOk) {
        return written;
    }
    return kept;
}

namespace {

CliError WriteResult(const RunRequest& run, const MeasurementResult& result,
                     const ArchiveEntry& entry, OutputFormat format) {
    switch (format) {
        case OutputFormat::Json:
            return Output(JsonText(ResultJson(run, result)));
        case OutputFormat::Csv:
            return Output(ArchiveCsvText({entry}));
        case OutputFormat::Text:
            break;
    }
    const std::string header =
        FormatRunHeader(ShownItemName(run.block.item), run.currentText, run.modeText);
    return Output(
        ScreenText(ResultScreen(header, result, run.IsResistivity(),
                                NominalFrequencies(run.block.mode, run.block.frequency))));
}

}  // namespace

CliError RunPowerOn(CSession& session, const RunRequest& run) {
    return Connected(session, [&]() -> CliError {
        CRequestEngine& engine = session.Engine();
        StartRun(session, run.block);
        // Only the run deadline applies here; there is no separate wait for the first answer.
        const auto deadline = CRequestEngine::Clock::now() + session.Limits().run;
        for (;;) {
            Response response;
            const WaitResult wait = engine.Next(deadline, &response);
            if (wait != WaitResult::Answered) {
                if (wait != WaitResult::PortGone) {
                    LeaveRun(session, true);
                }
                return session.WaitError(wait, "the power source output", session.Limits().run);
            }
            const uint8_t p0 = response.payload.empty() ? 0 : response.payload[0];
            switch (response.code) {
                case ResponseCode::PowerRamp:
                    if (p0 != 1) {
                        return {kExitInstrument,
                                "power source communication failure in the instrument: switch "
                                "it off and on again"};
                    }
                    Note("power source ramping up");
                    break;
                case ResponseCode::PowerOutput:
                    // The output stays on after the command ends; Connected still disconnects
                    // normally.
                    Note("power source output on; `quorix-cli power off` switches it off");
                    return {};
                case ResponseCode::PowerError:
                    LeaveRun(session, true);
                    return {kExitInstrument, PowerErrorText(p0)};
                default:
                    break;
            }
        }
    });
}

CliError RunPowerOff(CSession& session) {
    return Connected(session, [&] {
        return session.Request([&] { session.Link().PowerOff(); }, {ResponseCode::PowerOff},
                               "the power source to switch off");
    });
}

CliError RunRecordsList(CSession& session, OutputFormat format) {
    MemoryRead read;
    CliError error = Connected(
        session, [&] { return ReadMemory(session, CMemoryDownload::Scope::IndexOnly, &read); });
    if (error.code != kExitOk) {
        return error;
    }
    const std::vector<HistoryIndexEntry>& entries = read.outcome.index;
    // Computed before the output, so the entries that did arrive are still printed. A write error
    // outranks it.
    const CliError missing = ShortIndexError(read.outcome);
    std::vector<QJsonObject> rows;
    std::string text;
    for (const HistoryIndexEntry& entry : entries) {
        // JSON and CSV rows carry an ISO date; the text lines use the console's date format.
        rows.push_back(
            {{"number", entry.number}, {"date", QString::fromStdString(IsoDate(entry.date))}});
        text += std::to_string(entry.number) + "\t" + FormatDateTime(entry.date) + "\n";
    }
    switch (format) {
        case OutputFormat::Json:
            text = JsonText(rows);
            break;
        case OutputFormat::Csv:
            text = CsvText(kIndexColumns, rows);
            break;
        case OutputFormat::Text:
            break;
    }
    // The entries received are printed even when the index stopped short.
    const CliError written = Output(text);
    return written.code != kExitOk ? written : missing;
}

CliError RunRecordsGet(CSession& session, uint8_t number, OutputFormat format) {
    StoredRecord record;
    std::string time;
    CliError error = Connected(session, [&]() -> CliError {
        std::vector<HistoryIndexEntry> entries;
        // The index is read first, so an absent number is reported together with the range
        // actually held.
        if (CliError e = ReadIndex(session, &entries); e.code != kExitOk) {
            return e;
        }
        const HistoryIndexEntry* entry = FindEntry(entries, number);
        if (entry == nullptr) {
            return NotStored(number, entries.size());
        }
        time = FormatDateTime(entry->date);
        return ReadRecord(session, number, &record);
    });
    if (error.code != kExitOk) {
        return error;
    }
    switch (format) {
        case OutputFormat::Json:
            return Output(JsonText(RecordJson(number, record)));
        case OutputFormat::Csv:
            return Output(
                ArchiveCsvText({EntryFromRecord(record, number, QDateTime::currentDateTimeUtc())}));
        case OutputFormat::Text:
            break;
    }
    return Output(ScreenText(RecordScreen(record, time)));
}

CliError RunRecordsDelete(CSession& session, uint8_t number) {
    return Connected(session, [&]() -> CliError {
        std::vector<HistoryIndexEntry> entries;
        if (CliError e = ReadIndex(session, &entries); e.code != kExitOk) {
            return e;
        }
        if (FindEntry(entries, number) == nullptr) {
            return NotStored(number, entries.size());
        }
        CliError e = session.Request([&] { session.Link().DeleteHistoryRecord(number); },
                                     {ResponseCode::RecordDeleted},
                                     "the deletion of record " + std::to_string(number));
        // entries.size() is the count before the deletion. With 5 records, deleting 3 prints the
        // note; deleting 5 does not, since nothing sits behind it.
        if (e.code == kExitOk && number < entries.size()) {
            Note("record " + std::to_string(number) +
                 " deleted; the records behind it have moved up one number");
        }
        return e;
    });
}

CliError RunRecordsClear(CSession& session) {
    return Connected(session, [&] {
        return session.Request([&] { session.Link().ClearHistory(); },
                               {ResponseCode::HistoryCleared}, "the records to be cleared");
    });
}

CliError RunRecordsDownload(CSession& session, OutputFormat format, const std::string& outPath,
                            CCliArchive* pArchive) {
    MemoryRead read;
    CliError error = Connected(
        session, [&] { return ReadMemory(session, CMemoryDownload::Scope::Everything, &read); });
    // bRan is false only when the download never started (the connection failed), so there is
    // nothing to keep or write.
    if (!read.bRan) {
        return error;
    }
    const CMemoryDownload::Outcome& outcome = read.outcome;
    Note("downloaded " + std::to_string(outcome.downloaded) +
         (outcome.downloaded == 1 ? " record, " : " records, ") +
         std::to_string(outcome.unanswered) + " unanswered");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<ArchiveEntry> archived;
    for (const auto& [entry, record] : read.records) {
        // Every entry of one download shares the same timestamp.
        archived.push_back(EntryFromRecord(record, entry.number, now));
    }
    // What came is kept, also when the line went or the download was interrupted; a failure
    // to keep it still writes it.
    CliError kept;
    if (pArchive != nullptr) {
        kept = pArchive->KeepRecords(archived);
    }
    CliError skipped;
    if (!outcome.skipped.empty()) {
        std::string numbers;
        for (uint8_t n : outcome.skipped) {
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
        }
        skipped = {kExitNoAnswer, "no answer for record" +
                                      std::string(outcome.skipped.size() > 1 ? "s " : " ") +
                                      numbers + " (asked twice): skipped"};
    }
    // The first failure is the command's; the others are told as notes.
    CliError result;
    // The order gives precedence: keeping, then the download or disconnect error, then a short
    // index, then skipped records. If both the archive and a skipped record fail, the archive
    // error sets the exit code and the skip becomes a note.
    for (const CliError& failure : {kept, error, ShortIndexError(outcome), skipped}) {
        if (failure.code == kExitOk) {
            continue;
        }
        if (result.code == kExitOk) {
            result = failure;
        } else {
            Note(failure.message);
        }
    }
    // Nothing is written after a signal, nor when no index came.
    if (outcome.end == CMemoryDownload::End::Cancelled ||
        outcome.end == CMemoryDownload::End::IndexDamaged) {
        return result;
    }
    std::string text;
    std::vector<QJsonObject> rows;
    for (const auto& [entry, record] : read.records) {
        rows.push_back(RecordJson(entry.number, record));
        // Records are separated in the text output by a blank line.
        text += (text.empty() ? "" : "\n") +
                ScreenText(RecordScreen(record, FormatDateTime(entry.date)));
    }
    if (format == OutputFormat::Json) {
        text = JsonText(rows);
    } else if (format == OutputFormat::Csv) {
        // CSV uses the same entries that were kept, so the file matches the archive rows and their
        // timestamp.
        text = ArchiveCsvText(archived);
    }
    if (outPath.empty()) {
        const CliError written = Output(text);
        return written.code != kExitOk ? written : result;
    }
    // WriteFileText returns an empty string on success and the reason otherwise.
    if (const std::string why = WriteFileText(outPath, text); !why.empty()) {
        return {kExitOutput, "cannot write " + outPath + ": " + why};
    }
    // Counts the records read, including those the archive skipped as already stored.
    Note(std::to_string(read.records.size()) + " records written to " + outPath);
    return result;
}

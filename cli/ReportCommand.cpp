/*
 * Runs the report subcommand in two steps. CheckReportOptions turns the command-line texts into a
 * ReportRequest before the archive is touched. RunReport opens the archive, counts and fetches the
 * matching measurements, takes a report number, builds the document and writes it as PDF or ODT.
 * Usage errors and failures come back as CliError, and the only stdout output is one summary line
 * after the file is written.
 */
#include "cli/ReportCommand.h"

#include <QFile>
#include <cmath>
#include <cstdio>

#include "archive/Archive.h"
#include "cli/CliArchive.h"
#include "report/ReportDocument.h"
#include "report/ReportWriter.h"
#include "settings/ReportSettings.h"
#include "settings/SettingsFolder.h"

namespace {

// The most measurements one report holds.
constexpr int kMaxReportRows = 20000;

std::string S(const QString& text) {
    return text.toStdString();
}

CliError Usage(const std::string& message) {
    return {kExitUsage, message + " (see quorix-cli --help)"};
}

}  // namespace

// error must not be null, because every failure path writes through it. The checks run in a fixed
// order, so the first problem found is the one reported.
std::optional<ReportRequest> CheckReportOptions(const ReportTexts& texts, CliError* error) {
    // Returning std::nullopt from the lambda lets each check end with return fail(...), which
    // converts to an empty optional of the function's type.
    auto fail = [&](const std::string& message) {
        *error = Usage("report: " + message);
        return std::nullopt;
    };
    ReportRequest r;
    r.location = texts.location.value_or(QString()).trimmed();
    r.device = texts.device.value_or(QString()).trimmed();
    if (r.location.isEmpty() && r.device.isEmpty()) {
        return fail("give --location TEXT or --device TEXT");
    }
    // Both date bounds are read the same way. The --to bound is moved to the last millisecond of
    // its day, so --from 2025-03-01 --to 2025-03-01 covers that whole day, both in UTC.
    for (const auto& [name, text, slot, endOfDay] :
         {std::tuple{"--from", texts.from, &r.from, false},
          std::tuple{"--to", texts.to, &r.to, true}}) {
        if (!text) {
            continue;
        }
        const QDate day = QDate::fromString(text->trimmed(), Qt::ISODate);
        if (!day.isValid()) {
            return fail(std::string(name) + ": \"" + S(*text) +
                        "\" is not a date; give YYYY-MM-DD, such as 2025-03-01");
        }
        *slot = endOfDay ? QDateTime(day, QTime(23, 59, 59, 999), Qt::UTC)
                         : QDateTime(day, QTime(0, 0), Qt::UTC);
    }
    // Equal bounds pass; only a --to earlier than --from is refused.
    if (r.from.isValid() && r.to.isValid() && r.to < r.from) {
        return fail("--to is before --from");
    }
    if (texts.limit) {
        bool ok = false;
        const double limit = texts.limit->trimmed().toDouble(&ok);
        // The limit must read as a finite number above zero: "0.5" is kept, while "0", "-1", "inf"
        // and "nan" are refused.
        if (!ok || !std::isfinite(limit) || limit <= 0) {
            return fail("--limit: \"" + S(*texts.limit) +
                        "\" is not an impedance; give ohms above 0, such as 0.5");
        }
        r.limitOhms = limit;
    }
    r.organisation = texts.org;
    r.remark = texts.remark.value_or(QString());
    if (texts.out.isEmpty()) {
        return fail("--out FILE.pdf or FILE.odt is needed");
    }
    // RunReport dereferences ReportFormatOfPath on this path without checking, so it relies on
    // this test having passed.
    if (!ReportFormatOfPath(texts.out)) {
        return fail("--out: \"" + S(texts.out) + "\" ends in neither .pdf nor .odt");
    }
    r.out = texts.out;
    r.archive = texts.archive;
    return r;
}

CliError RunReport(const ReportRequest& request) {
    // An empty --archive means the default archive; shown is the form of the target used in
    // messages.
    const QString target = request.archive.isEmpty() ? DefaultArchiveTarget() : request.archive;
    const QString shown = ShownArchiveTarget(target);
    ArchiveResult<std::unique_ptr<CArchive>> opened = CArchive::Open(target);
    if (!opened) {
        return {kExitOutput,
                "the archive " + S(shown) + " cannot be opened: " + S(opened.ErrorText())};
    }
    const std::unique_ptr<CArchive> archive = std::move(*opened);
    ArchiveFilter filter;
    filter.location = request.location;
    filter.deviceNumber = request.device;
    filter.from = request.from;
    filter.to = request.to;

    // wanted describes the filter in words for the messages below, such as: at location "Yard"
    // from 2025-03-01.
    QStringList wanted;
    if (!request.location.isEmpty()) {
        wanted << QStringLiteral("at location \"%1\"").arg(request.location);
    }
    if (!request.device.isEmpty()) {
        wanted << QStringLiteral("of device \"%1\"").arg(request.device);
    }
    if (request.from.isValid()) {
        wanted << QStringLiteral("from %1").arg(request.from.date().toString(Qt::ISODate));
    }
    if (request.to.isValid()) {
        wanted << QStringLiteral("to %1").arg(request.to.date().toString(Qt::ISODate));
    }
    // Counting first lets an empty or oversized selection be reported without fetching any rows.
    const ArchiveResult<qint64> counted = archive->Count(filter);
    if (!counted) {
        return {kExitOutput,
                "the archive " + S(shown) + " cannot be read: " + S(counted.ErrorText())};
    }
    const qint64 count = *counted;
    // No match is a usage error without the help hint, while too many rows goes through Usage and
    // so carries it.
    if (count == 0) {
        return {kExitUsage, "report: no measurements " + S(wanted.join(QLatin1Char(' '))) +
                                " in the archive " + S(shown)};
    }
    if (count > kMaxReportRows) {
        return Usage("report: " + std::to_string(count) + " measurements " +
                     S(wanted.join(QLatin1Char(' '))) + "; a report holds at most " +
                     std::to_string(kMaxReportRows) + ": narrow it with --from and --to");
    }
    // Fetches from offset 0, ordered by measurement time, at most kMaxReportRows rows; the count
    // check above has already refused larger selections.
    const ArchiveResult<std::vector<ArchiveEntry>> fetched =
        archive->Fetch(filter, {ArchiveSortKey::MeasuredAt, false}, 0, kMaxReportRows);
    if (!fetched) {
        return {kExitOutput,
                "the archive " + S(shown) + " cannot be read: " + S(fetched.ErrorText())};
    }
    const std::vector<ArchiveEntry>& entries = *fetched;

    const std::string folder = SettingsFolder();
    ReportOptions options;
    // An organisation given on the command line wins over the one saved in the settings folder.
    options.organisation =
        request.organisation.value_or(QString::fromStdString(LoadOrganisation(folder)));
    options.limitOhms = request.limitOhms;
    options.remark = request.remark;
    options.madeOn = QDate::currentDate();
    options.program = QStringLiteral("Quorix " QUORIX_VERSION);
    std::string numberError;
    // The number is taken only after the rows are in hand, keyed by today's date as yyyyMMdd; if
    // it cannot be kept, the report stops before anything is written.
    const std::optional<std::string> number = TakeReportNumber(
        folder, options.madeOn.toString(QStringLiteral("yyyyMMdd")).toStdString(), &numberError);
    if (!number) {
        return {kExitOutput, "the report number cannot be kept in " + ReportSettingsPath(folder) +
                                 ": " + numberError};
    }
    options.number = QString::fromStdString(*number);

    const ReportDocument doc = BuildReport(entries, options);
    int pages = 0;
    ReportProgress progress;
    // onPage keeps the last total it is given, so pages ends as the document's page count, or 0 if
    // the writer never calls it.
    progress.onPage = [&pages](int, int total) { pages = total; };
    QString error;
    if (!WriteReport(doc, *ReportFormatOfPath(request.out), request.out, progress, &error)) {
        return {kExitOutput, S(request.out) + " cannot be written: " + S(error)};
    }
    // The page count is mentioned only for PDF output, and only when the writer reported pages.
    const std::string paged = pages > 0 && *ReportFormatOfPath(request.out) == ReportFormat::Pdf
                                  ? ", " + std::to_string(pages) + (pages == 1 ? " page" : " pages")
                                  : std::string();
    std::printf("%s: report %s, %zu measurements%s\n", QFile::encodeName(request.out).constData(),
                number->c_str(), entries.size(), paged.c_str());
    // Flushing here turns a failed write of the summary line into kExitOutput.
    return std::fflush(stdout) == 0 ? CliError{}
                                    : CliError{kExitOutput, "standard output cannot be written"};
}

#pragma once
// quorix-cli report: a test report of the archive's measurements at one location or of one
// device number, written as PDF or ODT without a window (Qt's offscreen platform).

#include <QDateTime>
#include <QString>
#include <optional>

#include "cli/ExitCodes.h"

struct ReportTexts {
    std::optional<QString> location, device, from, to, limit, org, remark;
    QString out;
    QString archive;  // empty: the window's archive
};

struct ReportRequest {
    QString location;
    QString device;
    QDateTime from;  // invalid: no bound
    QDateTime to;
    std::optional<double> limitOhms;
    std::optional<QString> organisation;  // none: the one stored in report.ini
    QString remark;
    QString out;
    QString archive;
};

// Checks the options before the archive is opened: a location or a device, dates as
// YYYY-MM-DD (whole days, the instrument's time), a limit above zero, an output file ending
// in .pdf or .odt. kExitUsage with the reason otherwise.
std::optional<ReportRequest> CheckReportOptions(const ReportTexts& texts, CliError* error);

// Reads the matching measurements and writes the report; needs the Qt application object.
// kExitUsage when nothing matches (with what was looked for), kExitOutput when the archive
// cannot be read or the file not written.
CliError RunReport(const ReportRequest& request);

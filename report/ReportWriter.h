#pragma once
// Writing a report to the file the engineer named: PDF (fonts embedded, so it prints the same
// anywhere) or ODF text, chosen by the file's suffix.

#include <QByteArray>
#include <QString>
#include <optional>

#include "report/ReportDocument.h"
#include "report/ReportPages.h"

enum class ReportFormat { Pdf, Odt };

// The format a file name asks for by its suffix (.pdf or .odt, any case); none for others.
std::optional<ReportFormat> ReportFormatOfPath(const QString& path);

// The file's bytes; empty with the reason in *error on failure or when cancelled. A PDF
// tells its progress page by page.
QByteArray ReportBytes(const ReportDocument& doc, ReportFormat format,
                       const ReportProgress& progress, QString* error);

// Writes the report to path through a new file in the same folder that replaces the old one
// (never followed through a link) only once every byte is on the disk: a failure leaves an
// existing file as it was. False with the reason in *error.
bool WriteReport(const ReportDocument& doc, ReportFormat format, const QString& path,
                 const ReportProgress& progress, QString* error);

#pragma once
// The report as an editable text document: the same content as the PDF in a QTextDocument,
// the trend charts as pictures, written as ODF text (.odt) that LibreOffice Writer and Word
// open.

#include <QByteArray>
#include <QString>
#include <memory>

#include "report/ReportDocument.h"

class QTextDocument;

// The report as a text document (built without a layout: no paint device needed).
std::unique_ptr<QTextDocument> ReportTextDocument(const ReportDocument& doc);

// The bytes of the .odt file; empty with the reason in *error on failure.
QByteArray ReportOdtBytes(const ReportDocument& doc, QString* error);

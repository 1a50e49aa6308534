#pragma once
// The LibreOffice side of printing the record, through the UNO API over a pipe connection to a
// LibreOffice process. The process is started on first use (a running LibreOffice of the same
// user takes over the start request) and the connection is kept for the next command; when the
// operator has closed LibreOffice meanwhile, it is started again.
//
// The program started is QUORIX_SOFFICE when that is set, otherwise LibreOffice's soffice.

#include <QString>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

// Opens text in a new Writer document, one paragraph per line (see RecordLines), shows its window
// and switches it to print preview. Returns the document, or an empty reference with the
// operator's message in *message.
css::uno::Reference<css::frame::XModel> OpenRecordInPrintPreview(const QString& text,
                                                                 QString* message);

// The component context of the LibreOffice process connected to; empty when none.
css::uno::Reference<css::uno::XComponentContext> ConnectedOfficeContext();

// The process id of the LibreOffice program this process started last; 0 when none.
qint64 StartedOfficeProcessId();

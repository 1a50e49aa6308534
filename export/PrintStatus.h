#pragma once
// How quorix-print reports to the program: its exit status names the outcome, and one line of
// UTF-8 text on its standard output gives the detail the operator is shown.
//
//   quorix-print [--office PROGRAM_DIR] [--deadline-ms N]
//
// It reads the record from its standard input, UTF-8, one line of the record per line (LF),
// opens it in a new LibreOffice Writer document and shows that in print preview. Without
// --office it looks for LibreOffice itself. It loads the UNO libraries of that installation, so
// LD_LIBRARY_PATH must name its program folder (the program sets it; by hand, e.g.
// LD_LIBRARY_PATH=/usr/lib/libreoffice/program quorix-print < record.txt).

enum PrintStatus : int {
    kPrintShown = 0,          // the document is shown in print preview
    kPrintUsage = 2,          // wrong arguments or unreadable input
    kPrintOfficeMissing = 3,  // no LibreOffice installation found
    kPrintCannotStart = 4,    // LibreOffice could not be started or reached
    kPrintNoAnswer = 5,       // LibreOffice did not answer before the deadline
    kPrintFailed = 6,         // LibreOffice refused a step of making the document
};

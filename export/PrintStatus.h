#pragma once
// How quorix-print reports to the program: its exit status names the outcome, and one line of
// UTF-8 text on its standard output gives the detail the operator is shown.
//
//   quorix-print [--office PROGRAM_DIR] [--deadline-ms N]
//
// It reads the record from its standard input, UTF-8, one line of the record per line (LF),
// opens it in a new LibreOffice Writer document and shows that in print preview. Without
// --office it looks for LibreOffice itself.
//
//   quorix-print --prepare [--office PROGRAM_DIR] [--deadline-ms N]
//
// makes that LibreOffice ready ahead of the first print: starts it listening when it is not
// running (writing the line kPrepareStartingLine just before, kPrepareListeningLine once it
// answers) and loads Writer into it without showing anything. Status kPrintShown: ready.
//
//   quorix-print --end-unused [--starting] [--office PROGRAM_DIR] [--deadline-ms N]
//
// ends that LibreOffice if it shows no window (with --starting it is being started: waits for
// it). Status kPrintShown: ended, or nothing to end.
//
// The pipe is named by OfficePipeName (--pipe NAME gives one). With --watch-fd FD, a descriptor
// inherited from the program (the reading end of a pipe whose writing end only the program
// holds), every LibreOffice the helper starts gets a keeper (quorix-print --keep PID ...) that
// ends it once the program has gone (end of file: the session ended, or the program was
// killed), unless the program wrote 'k' (a preview has been shown); 'e' asks for that at once
// (a print failed). A LibreOffice that does not answer is then ended by signal.
// It loads the UNO libraries of that installation, so
// LD_LIBRARY_PATH must name its program folder (the program sets it; by hand, e.g.
// LD_LIBRARY_PATH=/usr/lib/libreoffice/program quorix-print < record.txt).

// The lines of --prepare before it starts LibreOffice, and once LibreOffice answers on the pipe
// (a print may go ahead from then on; Writer is loaded after it).
inline constexpr char kPrepareStartingLine[] = "starting LibreOffice";
inline constexpr char kPrepareListeningLine[] = "LibreOffice listening";

enum PrintStatus : int {
    kPrintShown = 0,          // the document is shown in print preview
    kPrintUsage = 2,          // wrong arguments or unreadable input
    kPrintOfficeMissing = 3,  // no LibreOffice installation found
    kPrintCannotStart = 4,    // LibreOffice could not be started or reached
    kPrintNoAnswer = 5,       // LibreOffice did not answer before the deadline
    kPrintFailed = 6,         // LibreOffice refused a step of making the document
};

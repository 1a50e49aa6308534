#pragma once
// The other side of quorix-print: ending a LibreOffice that nobody uses, on request
// (--end-unused) or as the keeper left beside each LibreOffice a helper starts (--keep), which
// watches the program's print session (see PrintStatus.h). Plain C++ without Qt.

#include <sys/types.h>

#include <string>

#include "export/WriterSession.h"

// Ends the LibreOffice listening on pipe if it shows no window. With starting, one is being
// started: its pipe is waited for (the caller's deadline bounds the wait); otherwise a pipe
// nobody listens on means there is nothing to end.
WriterResult EndUnusedOffice(const std::string& programDir, const std::string& pipe, bool starting);

// The keeper: watches the LibreOffice process office (started listening on pipe) and the
// program through watchFd, and ends that LibreOffice (through UNO; by signal when it does not
// answer) once the program has gone, or at once when a failed print asks, unless a preview
// has been shown or it shows a window. Returns when LibreOffice has ended or is left to run.
void KeepOffice(const std::string& programDir, const std::string& pipe, pid_t office, int watchFd);

// Opens lines (UTF-8) as the paragraphs of a new Writer document of the LibreOffice whose
// program folder is programDir, listening on pipe; shows its window in print preview, not
// marked as modified. Starts that LibreOffice when none listens.
WriterResult OpenRecordInPrintPreview(const std::string& programDir, const std::string& pipe,
                                      const std::vector<std::string>& lines);

// Makes the LibreOffice listening on pipe ready for a print before one is asked for: starts it
// when none listens (onStarting runs just before, onListening once it answers) and loads Writer
// into it, showing nothing.
WriterResult PrepareOffice(const std::string& programDir, const std::string& pipe,
                           const std::function<void()>& onStarting,
                           const std::function<void()>& onListening);

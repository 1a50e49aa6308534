#pragma once
// The LibreOffice side of printing the record, in quorix-print: the UNO API over a pipe
// connection to a LibreOffice process that listens for it. That LibreOffice is started on first
// use in a session of its own and keeps running for the next print, so that only the first
// print waits for LibreOffice to start (a LibreOffice the operator runs with the same profile
// takes the start request over). Plain C++ without Qt.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "export/PrintStatus.h"

struct WriterResult {
    PrintStatus status = kPrintShown;
    std::string detail;  // UTF-8, one line, for the operator
};

// What the session is doing, for a report when it takes too long. Set as it goes.
extern std::atomic<const char*> g_writerStage;

// Removes the file the record is handed to LibreOffice in, if there is one now. Safe in a
// signal handler, for a process that ends before the session is over.
void RemoveRecordFile();

// The descriptor through which the program's print session is watched (see PrintStatus.h):
// each LibreOffice this process starts gets a keeper (this program with --keep) that inherits
// it. Without one (-1) a started LibreOffice runs on alone.
void WatchProgram(int fd);

// Kills the LibreOffice this process has started if no keeper watches it yet: this process is
// being ended. Safe in a signal handler.
void EndStartedOffice();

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

// Ends the LibreOffice listening on pipe if it shows no window. With starting, one is being
// started: its pipe is waited for (the caller's deadline bounds the wait); otherwise a pipe
// nobody listens on means there is nothing to end.
WriterResult EndUnusedOffice(const std::string& programDir, const std::string& pipe, bool starting);

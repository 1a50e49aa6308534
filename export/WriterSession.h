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

// This process is asked to end by signal: true when a LibreOffice is being started right now,
// and the request is then carried out as soon as it and its keeper run. Safe in a signal
// handler.
bool DeferEndWhileStartingOffice(int signal);

// Kills the LibreOffice this process has started if no keeper watches it yet: this process is
// being ended. Safe in a signal handler.
void EndStartedOffice();

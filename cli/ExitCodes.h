#pragma once
// The exit status of quorix-cli: what a script tells apart.

#include <string>

enum ExitCode : int {
    kExitOk = 0,
    kExitOutput = 1,         // the output could not be written (a file, a closed pipe)
    kExitUsage = 2,          // bad command line, checked before anything is sent
    kExitPort = 3,           // the port cannot be opened, or went away
    kExitNoAnswer = 4,       // the instrument did not answer within the time-out
    kExitInstrument = 5,     // the instrument reported an error
    kExitInterrupted = 130,  // Ctrl+C (SIGINT); SIGTERM gives 143
};

// A failure with its exit status and the message for stderr.
struct CliError {
    int code = kExitOk;
    std::string message;
};

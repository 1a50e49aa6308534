#pragma once
// The port and baud rate quorix-cli uses when the command line names none: those of the
// window program's Config.ini ("%d;%d"), read with its own reader. The file beside the
// executable counts when it is there (portable use); otherwise the one in the user's
// configuration folder, $XDG_CONFIG_HOME/quorix/ (or ~/.config/quorix/). Defaults COM1 and
// 9600 baud.

#include <string>

struct PortDefaults {
    int nPort = 1;
    int nBaud = 9600;
    std::string source;  // the file they came from; empty for the built-in defaults
};

PortDefaults LoadPortDefaults();

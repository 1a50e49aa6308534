#pragma once
// The port and baud rate quorix-cli uses when the command line names none: those of the
// window program's Config.ini ("%d;%d"), read with its own reader, from the folder the window
// uses: beside the executable when a Config.ini is there and the folder is writable (portable
// use), otherwise $XDG_CONFIG_HOME/quorix/ (or ~/.config/quorix/). That folder is also made
// the ports folder, as in the window. Defaults COM1 and 9600 baud.

#include <string>

struct PortDefaults {
    int nPort = 1;
    int nBaud = 9600;
    std::string source;  // the file they came from; empty for the built-in defaults
};

PortDefaults LoadPortDefaults();

#pragma once
// The program's command line: --help, --version, and for this run only --port, --baud and
// --log-level (nothing of it is written to Config.ini).

#include <QString>
#include <QStringList>
#include <optional>

struct StartOptions {
    std::optional<int> nPort;  // --port COMn
    QString strDevice;         // --port DEVICE (a path)
    std::optional<int> nBaud;  // --baud N
    QString strLogLevel;       // --log-level LEVEL
    QString strArchive;        // --archive TARGET
};

enum class CommandLinePass {
    // Before the window system is up: answers --help and --version and checks the values,
    // but lets unknown options and arguments pass (they may be the window system's own).
    Early,
    // After QApplication has taken its own options: nothing unknown is left to pass.
    Final,
};

struct CommandLineResult {
    bool bExit = false;  // the program ends now with nExitCode
    int nExitCode = 0;
    QString strOutput;  // for stdout (help, version)
    QString strError;   // for stderr
};

// strSettingsFile: the Config.ini this run uses, shown by --version.
CommandLineResult ParseCommandLine(const QStringList& arguments, CommandLinePass pass,
                                   const QString& strSettingsFile, StartOptions* pOptions);

// "COM3", "com3" or "\\.\COM12": the port number; nullopt for anything else or a number
// outside 1..255.
std::optional<int> ParseComName(const QString& text);

#pragma once
// How the program runs quorix-print: the helper installed with the program and the LibreOffice
// installation it works with, both found at run time.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

struct PrintHelper {
    QString program;    // quorix-print
    QString officeDir;  // LibreOffice's program folder

    // The system environment with the installation's UNO libraries first in LD_LIBRARY_PATH:
    // the helper loads those of the installation found, wherever that is.
    QProcessEnvironment Environment() const;
    // The arguments that name the installation and the helper's own deadline, after extra.
    QStringList Arguments(const QStringList& extra, std::chrono::milliseconds deadline) const;
};

// The helper beside this executable, in ../libexec/quorix or in PATH; empty when none.
QString PrintHelperPath();

// The helper and the LibreOffice it is to use; nothing where either is missing.
std::optional<PrintHelper> FindPrintHelper();

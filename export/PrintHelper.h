#pragma once
// How the program runs quorix-print: the helper installed with the program and the LibreOffice
// installation it works with, both found at run time; starting and ending a helper; and the
// program's side of a print session, which the LibreOffice started in it watches.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class QObject;

// The program's end of the pipe that each LibreOffice started in this session is watched
// through (see PrintStatus.h): the helper that starts one leaves a keeper beside it that ends
// it once this end is closed (the session ends, or the program is killed), unless a preview
// has been shown. A print that failed asks for the same at once.
class CPrintSession {
public:
    CPrintSession();
    // Closes the pipe: the session is over.
    ~CPrintSession();
    CPrintSession(const CPrintSession&) = delete;
    CPrintSession& operator=(const CPrintSession&) = delete;

    // The descriptor a helper inherits (its number is passed with --watch-fd); -1 without one.
    int WatchFd() const { return m_read; }
    // A preview has been shown: LibreOffice runs on after the session.
    void KeepOffice() { Say('k'); }
    // A print failed or was given up: a LibreOffice started in this session that shows nothing
    // is ended now (one that does not answer, too), unless a preview has been shown.
    void EndUnusedOffice() { Say('e'); }
    // The session is over (as when destroyed): no helper is started in it any more.
    void End();

private:
    void Say(char what);

    int m_read = -1;
    int m_write = -1;
};

struct PrintHelper {
    QString program;    // quorix-print
    QString officeDir;  // LibreOffice's program folder

    // The system environment with the installation's UNO libraries first in LD_LIBRARY_PATH:
    // the helper loads those of the installation found, wherever that is (and gives
    // LibreOffice the caller's own LD_LIBRARY_PATH back).
    QProcessEnvironment Environment() const;
    // The arguments that name the installation and the helper's own deadline, after extra.
    QStringList Arguments(const QStringList& extra, std::chrono::milliseconds deadline) const;

    // The helper in mode (its arguments before the common ones) as a child of owner, watching
    // session, with a deadline of its own; ready to start (an error may be reported within
    // start()).
    QProcess* Process(QObject* owner, const QStringList& mode, std::chrono::milliseconds deadline,
                      const CPrintSession& session) const;
};

// Ends a helper that may still run: asked first (it removes its files and ends at once),
// killed when it has not ended a moment later. With wait it is gone on return and the caller
// still owns the object; otherwise this returns at once and the object deletes itself.
void EndPrintHelper(QProcess* process, bool wait);

// The helper beside this executable, in ../libexec/quorix or in PATH; empty when none.
QString PrintHelperPath();

// The helper and the LibreOffice it is to use; nothing where either is missing.
std::optional<PrintHelper> FindPrintHelper();

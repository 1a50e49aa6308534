#pragma once
// The measurement archive as quorix-cli keeps results in it: the window's archive (an
// SQLite file or a PostgreSQL server, found the same way), kept through the same keeper (a
// server that cannot be reached queues the entries until it is back), with the same rule
// that a record read twice is kept once.

#include <QString>
#include <memory>
#include <vector>

#include "archive/ArchiveEntry.h"
#include "archive/ArchiveKeeper.h"
#include "cli/ExitCodes.h"

// The archive used when --archive names none: $QUORIX_ARCHIVE, else the archive server set
// in the window program, else archive.sqlite beside Config.ini in portable use, else in
// $XDG_DATA_HOME/quorix/.
QString DefaultArchiveTarget();

class CCliArchive {
public:
    // Opens target (empty: the default). Needs the Qt application object. No archive and
    // kExitOutput with the reason when nothing can keep measurements.
    static std::unique_ptr<CCliArchive> Open(const QString& target, CliError* error);

    const QString& Target() const { return m_keeper.Target(); }
    // Stores a live result. kExitOutput when it could be stored nowhere, or when the server
    // refused it while reachable (it waits in the local queue then).
    CliError KeepResult(ArchiveEntry& entry);
    // Stores records read from the instrument in one go; records already there are skipped.
    // Tells on stderr how many were added, or how many wait for the server.
    CliError KeepRecords(std::vector<ArchiveEntry>& entries);

private:
    CCliArchive(const QString& target, const QString& queueFolder);
    // The target as printed: without a password.
    std::string Shown() const;
    CliError Kept(const ArchiveResult<CArchiveKeeper::BatchResult>& result, const char* what);
    CArchiveKeeper m_keeper;
};

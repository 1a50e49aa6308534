#pragma once
// The measurement archive as quorix-cli keeps results in it: the same archive as the
// window's (an SQLite file or a PostgreSQL server), the same entries, the same rule that a
// record read twice is kept once.

#include <QString>
#include <memory>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveEntry.h"
#include "cli/ExitCodes.h"

// The archive used when --archive names none: $QUORIX_ARCHIVE, else archive.sqlite beside
// Config.ini in portable use, else in $XDG_DATA_HOME/quorix/ (~/.local/share/quorix/).
QString DefaultArchiveTarget();

class CCliArchive {
public:
    // Opens target (empty: the default). Needs the Qt application object. No archive and
    // kExitOutput with the reason when it cannot be opened.
    static std::unique_ptr<CCliArchive> Open(const QString& target, CliError* error);

    const QString& Target() const { return m_pArchive->Target(); }
    // Stores a live result. kExitOutput when it could not be stored.
    CliError KeepResult(ArchiveEntry& entry);
    // Stores records read from the instrument in one go; records already there are skipped.
    // Tells on stderr how many were added.
    CliError KeepRecords(std::vector<ArchiveEntry>& entries);

private:
    explicit CCliArchive(std::unique_ptr<CArchive> archive) : m_pArchive(std::move(archive)) {}
    std::unique_ptr<CArchive> m_pArchive;
};

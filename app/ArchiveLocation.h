#pragma once
// Where the measurement archive lives: the --archive argument, else QUORIX_ARCHIVE, else the
// archive server set in the program, else the SQLite file in the data folder
// ($XDG_DATA_HOME/quorix, or beside Config.ini in portable use).

#include <QString>
#include <QStringList>
#include <string>

// The folder of the archive file and its settings. strAppDir is the folder of Config.ini:
// when it holds Config.ini and is writable (portable use) the archive goes there too.
QString ArchiveFolder(const std::string& strAppDir);

// The value of --archive TARGET or --archive=TARGET, empty when not given.
QString ArchiveArgument(const QStringList& arguments);

// The archive to open, by the order above.
QString ArchiveTarget(const QStringList& arguments, const std::string& strAppDir);

// The archive server URL set in the program (archive.ini in the archive folder); empty for
// the local file.
QString LoadArchiveServer(const std::string& strAppDir);
bool SaveArchiveServer(const std::string& strAppDir, const QString& url);

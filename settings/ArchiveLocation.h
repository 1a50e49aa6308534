#pragma once
// Where the measurement archive lives: the --archive argument, else QUORIX_ARCHIVE, else the
// archive server set in the program (archive.ini), else the SQLite file in the data folder
// ($XDG_DATA_HOME/quorix, or beside Config.ini in portable use). Qt-free: the window,
// quorix-cli and quorix-sim share it.

#include <string>

// The archive file's name in its folder.
inline constexpr const char* kArchiveFileName = "archive.sqlite";

// The folder of the archive file and its settings, without a trailing slash. strAppDir is the
// folder of Config.ini: when it holds Config.ini and is writable (portable use) the archive
// goes there too; the user's own settings folder is no portable folder.
std::string ArchiveFolder(const std::string& strAppDir);

// strFolder + "/archive.sqlite".
std::string ArchiveFilePath(const std::string& strFolder);

// The archive to open, by the order above; strArgument is the value of --archive (empty when
// not given).
std::string ArchiveTarget(const std::string& strArgument, const std::string& strAppDir);

// True when the server URL carries a password (user:password@ or password=): such a URL is
// never stored, the password belongs in ~/.pgpass or PGPASSWORD.
bool HasPassword(const std::string& strUrl);

// The archive server URL set in the program (archive.ini in the archive folder); empty for the
// local file.
std::string LoadArchiveServer(const std::string& strAppDir);

// Stores the server URL (empty: the local file again) in archive.ini, written whole through a
// temporary file, 0600 in a 0700 folder. A URL with a password is refused. False on failure,
// with strError holding the reason in Chinese.
bool SaveArchiveServer(const std::string& strAppDir, const std::string& strUrl,
                       std::string* strError);

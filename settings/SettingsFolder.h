#pragma once
// Where this run keeps its settings (Config.ini, archive.ini) and the ports folder: the
// executable's folder for portable use, when a Config.ini is there and the folder is
// writable; otherwise the user's configuration folder, $XDG_CONFIG_HOME/quorix/ (normally
// ~/.config/quorix/). The window, quorix-cli and quorix-sim all follow this one rule. Qt-free.

#include <string>

// The folder whose Config.ini is used, ending in '/': strAppDir (the executable's folder)
// when a Config.ini is there and the folder is writable by this process, else strUserDir.
std::string ChooseSettingsDirectory(const std::string& strAppDir, const std::string& strUserDir);

// The user's settings folder: $XDG_CONFIG_HOME/quorix/, or $HOME/.config/quorix/ when
// XDG_CONFIG_HOME is unset or empty (what Qt's QStandardPaths answers for the generic
// configuration location). Empty without either variable.
std::string UserSettingsDirectory();

// The user's data folder: $XDG_DATA_HOME/quorix/, or $HOME/.local/share/quorix/. Empty
// without either variable.
std::string UserDataDirectory();

// The settings folder of this run, ending in '/' (empty when neither the executable's folder
// nor the user's can be found).
std::string SettingsFolder();

// Makes strDir (and its parents) when missing; a folder made here is private to the user
// (0700), since it holds settings and the archive. False, with errno set, on failure.
bool MakePrivateFolder(const std::string& strDir);

// The folder without trailing slashes ("/" stays "/"), made absolute against the current
// folder when relative.
std::string CleanFolderPath(const std::string& strDir);

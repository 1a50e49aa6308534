#pragma once
// Where this run keeps Config.ini (and the ports folder beside it): the executable's folder
// for portable use, when a Config.ini is there and the folder is writable; otherwise the
// user's configuration folder, $XDG_CONFIG_HOME/quorix/ (normally ~/.config/quorix/).

#include <string>

// The user's folder through QStandardPaths, ending in '/'.
std::string UserSettingsFolder();
// The folder in use, ending in '/'.
std::string SettingsFolder();
// The folder in use, made when it is not there yet (so that the settings dialog can write
// there), and made the port map's ports folder.
std::string PrepareSettingsFolder();

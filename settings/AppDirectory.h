#pragma once
// The folder of the running executable, read once from /proc/self/exe for everyone who needs
// it (the settings file, the ports folder). Qt-free.

#include <string>

// The directory of the running executable, ending in '/'. Empty when it cannot be found, so
// that files are then looked for in the current directory.
std::string GetAppDirectory();

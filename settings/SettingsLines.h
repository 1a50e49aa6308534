#pragma once
// The small settings files (archive.ini, report.ini, language.ini) are lines of key=value:
// read whole, line ends of either kind. Written back whole with WriteFileAtomically.

#include <string>
#include <vector>

// The lines of strPath without their line ends (CR LF or LF); none when it cannot be read.
std::vector<std::string> ReadSettingsLines(const std::string& strPath);

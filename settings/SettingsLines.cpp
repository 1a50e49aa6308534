/*
 * Splits a settings file into lines, dropping a trailing CR so CRLF files read like LF ones; an
 * unreadable file gives no lines.
 */
#include "settings/SettingsLines.h"

#include <fstream>

std::vector<std::string> ReadSettingsLines(const std::string& strPath) {
    std::vector<std::string> lines;
    std::ifstream file(strPath, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

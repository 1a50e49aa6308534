#include "cli/CliSettings.h"

#include <unistd.h>

#include <cstdlib>

#include "app/PortSettings.h"

namespace {

std::string UserConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::string(xdg) + "/quorix/";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home) + "/.config/quorix/";
    }
    return {};
}

}  // namespace

PortDefaults LoadPortDefaults() {
    PortDefaults defaults;
    for (const std::string& dir : {GetAppDirectory(), UserConfigFolder()}) {
        if (dir.empty() || access((dir + "Config.ini").c_str(), R_OK) != 0) {
            continue;
        }
        LoadPortSettings(dir, &defaults.nPort, &defaults.nBaud);
        defaults.source = dir + "Config.ini";
        break;
    }
    return defaults;
}

#include "cli/CliSettings.h"

#include <unistd.h>

#include "serial/PortMap.h"
#include "settings/PortSettings.h"
#include "settings/SettingsFolder.h"

PortDefaults LoadPortDefaults() {
    PortDefaults defaults;
    // The folder the window program uses, so that the COM links its settings dialog makes
    // (USB adapters above COM20) name the same devices here.
    const std::string dir = SettingsFolder();
    if (dir.empty()) {
        return defaults;
    }
    SetPortsDirectory(dir);
    if (access(SettingsFilePath(dir).c_str(), R_OK) == 0) {
        LoadPortSettings(dir, &defaults.nPort, &defaults.nBaud);
        defaults.source = SettingsFilePath(dir);
    }
    return defaults;
}

/*
 * Builds the operator-facing texts for failed driver calls: one snprintf makes the plain report,
 * and the access variant adds steps for getting access to the device.
 */
#include "serial/PortError.h"

#include <cstdio>
#include <cstring>

std::string FormatPortError(const std::string& call, int nError, unsigned nPort) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "WARNING:  %s Failed with the following error: \n%s\nPort: %d\n", call.c_str(),
                  std::strerror(nError), static_cast<int>(nPort));
    return text;
}

std::string FormatPortError(const PortError& error) {
    std::string text = FormatPortError(error.strCall, error.nErrno, error.nPort);
    if (error.bNoAccess) {
        text +=
            "\nYou are not allowed to use this serial device. Add yourself to the group "
            "that owns it (on Debian: sudo adduser $USER dialout), then log out and in again.\n";
    }
    return text;
}

std::string FormatAccessError(const std::string& device, int nError, unsigned nPort) {
    // Names the call "open(<device>)" and sets bNoAccess, so the report carries the access hint.
    return FormatPortError(PortError{"open(" + device + ")", nError, nPort, true});
}

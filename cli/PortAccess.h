#pragma once
// Which serial device quorix-cli talks to, and whether it may: a COM number through the
// port map, or a device path given for this run; checked before the driver opens it, so
// that a script learns why not (missing, no permission, in use) and what to do.

#include <optional>
#include <string>

#include "cli/ExitCodes.h"

struct PortChoice {
    int nPort = 0;       // COM number (1..255), 0 when a device path was given
    std::string device;  // the device path
    std::string name;    // "COM3" or the path, for messages
};

// "COM3", "com3", "3" or a path containing '/'. Nothing on a bad text (error: kExitUsage).
std::optional<PortChoice> ParsePortArgument(const std::string& text, CliError* error);

// Looks at the device before the driver opens it, so that a script learns why it cannot
// be used: not there, no permission (and which group gives it), not a serial device, or in
// use by another program (one that holds it exclusively or holds its lock). Empty error (kExitOk)
// when it looks free; kExitPort with the reason otherwise. Nothing is kept open: the driver
// takes the line and its lock itself, and gives up exclusive use itself when it closes.
CliError ProbePort(const PortChoice& port);

// For a device path: a private ports folder holding one link com1 to the device, in effect
// (QUORIX_PORTS_DIR) while it lives, so that the driver opens the device as port 1.
class CDevicePortLink {
public:
    CDevicePortLink() = default;
    ~CDevicePortLink();
    CDevicePortLink(const CDevicePortLink&) = delete;
    CDevicePortLink& operator=(const CDevicePortLink&) = delete;

    // The port number to open; 0 when the folder could not be made (error set).
    int Link(const std::string& device, CliError* error);

private:
    std::string m_dir;
    std::string m_link;
    std::optional<std::string> m_oldPortsDir;
    bool m_bSet = false;
};

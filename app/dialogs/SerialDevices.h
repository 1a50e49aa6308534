#pragma once
// The serial devices present on this machine (USB adapters, built-in ports), as the
// settings dialog offers them below COM1-COM20.

#include <QString>
#include <functional>
#include <string>
#include <vector>

struct SerialDevice {
    std::string strPath;    // the device, e.g. /dev/ttyUSB0
    std::string strStable;  // a name that survives replugging (/dev/serial/by-id/...), else
                            // the device itself
    QString strMaker;       // maker and model, as the device reports them; may be empty
};

// The devices Qt's serial port enumeration finds, pseudo-terminals left out (they are no
// hardware; a comN link to one still works).
std::vector<SerialDevice> ListSerialDevices();

// Tests put their own devices in place of the machine's; an empty function restores the
// enumeration. Returns the lister in place before.
using SerialDeviceLister = std::function<std::vector<SerialDevice>()>;
SerialDeviceLister SetSerialDeviceLister(SerialDeviceLister lister);
// The devices as the settings dialog lists them: through the lister set, else the machine's.
std::vector<SerialDevice> CurrentSerialDevices();

// One entry of the port list for a device: the port number that reaches it (an existing
// comN entry, its default /dev/ttyS number, or the lowest free number above 20 not in
// taken) and whether that number still needs its comN link.
struct PortChoice {
    int nPort = 0;
    bool bNeedsLink = false;
    SerialDevice device;
};
std::vector<PortChoice> AssignPortNumbers(const std::vector<SerialDevice>& devices);

// "COM21 — /dev/ttyUSB0 (FTDI FT232R USB UART)"
QString PortChoiceText(const PortChoice& choice);

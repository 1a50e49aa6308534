#pragma once
// The port map: how a COM port number becomes a device on this system.
//
// The ports folder is the one the program sets (the folder of its settings file), else the
// current folder; the environment variable QUORIX_PORTS_DIR overrides both. An
// entry comN there (normally a symbolic link to a tty) names the device of port N; without
// one, port N is /dev/ttyS(N-1). A device given for one port for this run only (the command
// line's --port DEVICE) comes before all of these.

#include <string>
#include <vector>

constexpr int kMaxPortNumber = 255;

// A port number the map knows: 1..kMaxPortNumber.
constexpr bool IsValidPortNumber(int nPort) {
    return nPort >= 1 && nPort <= kMaxPortNumber;
}

// The port's name as the operator knows it: "COM9", and from 10 on "\\.\COM10".
std::string PortName(int nPort);

// The ports folder, without a trailing slash.
std::string PortsDirectory();
// Sets the ports folder (empty: the current folder). Call it before any port
// opens: the driver's thread reads it without a lock.
void SetPortsDirectory(const std::string& strDir);
// Port nPort is device strDevice for the rest of this run (empty: the map decides again).
// Like SetPortsDirectory, set before any port opens.
void SetPortDevice(int nPort, const std::string& strDevice);

// The device path of port nPort; empty for numbers outside 1..kMaxPortNumber.
std::string PortDevicePath(int nPort);

// The port whose ports-folder entry leads to the same device as strDevice (links resolved),
// or, without such an entry, whose default /dev/ttyS(N-1) it is; 0 when no port reaches it.
int FindPortOfDevice(const std::string& strDevice);

// The lowest port number above nAbove that has no entry in the ports folder and is not in
// taken; 0 when none is left.
int LowestFreePort(int nAbove, const std::vector<int>& taken);

// Makes the ports-folder entry comN a symbolic link to strTarget, replacing an older entry.
// Returns 0, or the errno of the step that failed.
int LinkPort(int nPort, const std::string& strTarget);

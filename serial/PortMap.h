#pragma once
// The port map: how a COM port number becomes a device on this system.
//
// The ports folder is the folder of the executable, or the folder named by the environment
// variable QUORIX_PORTS_DIR. An entry comN there (normally a symbolic link to a tty) names
// the device of port N; without one, port N is /dev/ttyS(N-1).

#include <string>
#include <vector>

constexpr int kMaxPortNumber = 255;

// The port's name as the operator knows it: "COM9", and from 10 on "\\.\COM10".
std::string PortName(int nPort);

// The ports folder, without a trailing slash.
std::string PortsDirectory();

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

#pragma once
// The port map: how a COM port number becomes a device on this system.
//
// The ports folder is the folder of the executable, or the folder named by the environment
// variable QUORIX_PORTS_DIR. An entry comN there (normally a symbolic link to a tty) names
// the device of port N; without one, port N is /dev/ttyS(N-1).

#include <string>

constexpr int kMaxPortNumber = 255;

// The port's name as the operator knows it: "COM9", and from 10 on "\\.\COM10".
std::string PortName(int nPort);

// The ports folder, without a trailing slash.
std::string PortsDirectory();

// The device path of port nPort; empty for numbers outside 1..kMaxPortNumber.
std::string PortDevicePath(int nPort);

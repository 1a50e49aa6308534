#pragma once
// A failed system call of the serial driver, as a value: the driver reports it to its owner,
// and the owner decides how to tell it (the window's "Application Error" box, quorix-cli's
// standard error).

#include <string>

struct PortError {
    std::string strCall;     // the POSIX call, e.g. "tcsetattr()", or "open(<device>)"
    int nErrno = 0;          // its errno
    unsigned nPort = 0;      // the COM number
    bool bNoAccess = false;  // the device is there but not ours to use (EACCES, EPERM)

    bool operator==(const PortError&) const = default;
};

// The text of the "Application Error" box for error; for a device that may not be opened,
// followed by how the operator gets access to serial devices.
std::string FormatPortError(const PortError& error);

// "WARNING:  <call> Failed with the following error: \n<system text>\nPort: <n>\n".
std::string FormatPortError(const std::string& call, int nError, unsigned nPort);

// The same report for a device that exists but may not be opened (EACCES, EPERM).
std::string FormatAccessError(const std::string& device, int nError, unsigned nPort);

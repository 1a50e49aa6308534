#pragma once
// Texts of the "Application Error" box the driver shows when a system call fails.

#include <string>

// "WARNING:  <call> Failed with the following error: \n<system text>\nPort: <n>\n".
std::string FormatPortError(const std::string& call, int nError, unsigned nPort);

// The same report for a device that exists but may not be opened (EACCES, EPERM), followed
// by how the operator gets access to serial devices.
std::string FormatAccessError(const std::string& device, int nError, unsigned nPort);

#include "serial/PortMap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {
std::string g_strPortsDir;
std::map<int, std::string> g_portDevices;

std::string WithoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}
}  // namespace

std::string PortName(int nPort) {
    char name[32];
    std::snprintf(name, sizeof name, nPort < 10 ? "COM%d" : "\\\\.\\COM%d", nPort);
    return name;
}

std::string PortsDirectory() {
    if (const char* env = std::getenv("QUORIX_PORTS_DIR"); env != nullptr && *env != '\0') {
        return WithoutTrailingSlashes(env);
    }
    // Every program sets the folder of its settings file at start; until then, the current one.
    return g_strPortsDir.empty() ? "." : g_strPortsDir;
}

namespace {

std::string PortEntry(int nPort) {
    const std::string dir = PortsDirectory();
    return (dir == "/" ? "" : dir) + "/com" + std::to_string(nPort);
}

bool HasEntry(int nPort) {
    struct stat st {};
    return lstat(PortEntry(nPort).c_str(), &st) == 0;
}

// The same device: the same device number of a character device, or the same file.
bool SameDevice(const std::string& a, const struct stat& b) {
    struct stat st {};
    if (stat(a.c_str(), &st) != 0) {
        return false;
    }
    if (S_ISCHR(st.st_mode) && S_ISCHR(b.st_mode)) {
        return st.st_rdev == b.st_rdev;
    }
    return st.st_dev == b.st_dev && st.st_ino == b.st_ino;
}

}  // namespace

int FindPortOfDevice(const std::string& strDevice) {
    struct stat device {};
    if (stat(strDevice.c_str(), &device) != 0) {
        return 0;
    }
    for (int nPort = 1; nPort <= kMaxPortNumber; ++nPort) {
        if (SameDevice(PortDevicePath(nPort), device)) {
            return nPort;
        }
    }
    return 0;
}

int LowestFreePort(int nAbove, const std::vector<int>& taken) {
    for (int nPort = std::max(nAbove + 1, 1); nPort <= kMaxPortNumber; ++nPort) {
        if (!HasEntry(nPort) && std::find(taken.begin(), taken.end(), nPort) == taken.end()) {
            return nPort;
        }
    }
    return 0;
}

int LinkPort(int nPort, const std::string& strTarget) {
    if (!IsValidPortNumber(nPort)) {
        return EINVAL;
    }
    const std::string entry = PortEntry(nPort);
    if (unlink(entry.c_str()) != 0 && errno != ENOENT) {
        return errno;
    }
    if (symlink(strTarget.c_str(), entry.c_str()) != 0) {
        return errno;
    }
    return 0;
}

void SetPortsDirectory(const std::string& strDir) {
    g_strPortsDir = strDir.empty() ? std::string() : WithoutTrailingSlashes(strDir);
}

void SetPortDevice(int nPort, const std::string& strDevice) {
    if (strDevice.empty()) {
        g_portDevices.erase(nPort);
    } else {
        g_portDevices[nPort] = strDevice;
    }
}

std::string PortDevicePath(int nPort) {
    if (!IsValidPortNumber(nPort)) {
        return {};
    }
    if (const auto it = g_portDevices.find(nPort); it != g_portDevices.end()) {
        return it->second;
    }
    const std::string entry = PortEntry(nPort);
    struct stat st {};
    // lstat: a dangling link still names the device (opening it then fails like a missing
    // port), rather than silently falling back to a serial port the operator did not mean.
    if (lstat(entry.c_str(), &st) == 0) {
        return entry;
    }
    return "/dev/ttyS" + std::to_string(nPort - 1);
}

#include "serial/PortMap.h"

#include <sys/stat.h>
#include <unistd.h>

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
    if (!g_strPortsDir.empty()) {
        return g_strPortsDir;
    }
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        return ".";
    }
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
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
    if (nPort < 1 || nPort > kMaxPortNumber) {
        return {};
    }
    if (const auto it = g_portDevices.find(nPort); it != g_portDevices.end()) {
        return it->second;
    }
    std::string dir = PortsDirectory();
    std::string entry = (dir == "/" ? "" : dir) + "/com" + std::to_string(nPort);
    struct stat st {};
    // lstat: a dangling link still names the device (opening it then fails like a missing
    // port), rather than silently falling back to a serial port the operator did not mean.
    if (lstat(entry.c_str(), &st) == 0) {
        return entry;
    }
    return "/dev/ttyS" + std::to_string(nPort - 1);
}

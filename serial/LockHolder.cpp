#include "serial/LockHolder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string CommandName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

std::optional<LockHolder> FindLockHolder(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // "1: FLOCK  ADVISORY  WRITE 4242 00:1a:3 0 EOF"; a waiter's line has "->" after the
    // number. The file is named by its file system's device (major:minor in hex) and inode.
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, type, kind, access, pid, where;
        fields >> number >> type;
        if (type == "->") {
            continue;
        }
        fields >> kind >> access >> pid >> where;
        if (where != file) {
            continue;
        }
        // An open file description's lock has no process (-1).
        const long holder = std::strtol(pid.c_str(), nullptr, 10);
        if (holder > 0 && holder != getpid()) {
            return LockHolder{static_cast<pid_t>(holder), CommandName(static_cast<pid_t>(holder))};
        }
    }
    return std::nullopt;
}

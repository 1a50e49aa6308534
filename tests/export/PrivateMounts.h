#pragma once
// Mounts of a test's own: a small full tmpfs, a read-only folder, an installation hidden.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

inline bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return file.good();
}

// Whether this process runs in a user namespace other than the machine's own.
inline bool InUserNamespace() {
    std::ifstream map("/proc/self/uid_map");
    std::string inside, outside, count;
    map >> inside >> outside >> count;
    return !(inside == "0" && outside == "0" && count == "4294967295");
}

// Puts this test process into a mount namespace of its own, where it may mount: as root
// directly, otherwise through a user namespace of its own. Mounts made there are seen by this
// process alone and go with it. Empty on success, otherwise why not.
inline std::string EnterPrivateMounts() {
    if (unshare(CLONE_NEWNS) != 0) {
        const int asRoot = errno;
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::string("unshare(CLONE_NEWNS) failed: ") + strerror(asRoot) +
                   "; unshare(CLONE_NEWUSER | CLONE_NEWNS) failed: " + strerror(errno);
        }
        if (!WriteText("/proc/self/setgroups", "deny") ||
            !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return "cannot map the user into its namespace";
        }
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mounts private: ") + strerror(errno);
    }
    return {};
}

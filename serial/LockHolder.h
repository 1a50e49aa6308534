#pragma once
// Which program holds a serial device, to name it when the device is found in use: the
// process that holds a lock on it as the kernel lists it in /proc/locks (flock or POSIX lock),
// not just any process with the device open (the far end of a pseudo-terminal keeps it open
// too). /proc/locks and a process's name are readable for processes of every user.

#include <sys/types.h>

#include <optional>
#include <string>

struct LockHolder {
    pid_t pid = 0;
    std::string name;  // the process's command name, as /proc/PID/comm gives it
};

// The process other than this one holding a lock on the file at path (links followed);
// nothing when none is listed.
std::optional<LockHolder> FindLockHolder(const std::string& path);

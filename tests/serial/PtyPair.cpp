/*
 * Supports the serial tests with a pseudo-terminal pair and a temporary ports folder. The driver
 * opens the pair's slave side by name through a comN link, while the test drives the master side.
 * The folder is announced to the driver through QUORIX_PORTS_DIR. Write and Read act on the master
 * only, CloseMaster drops it to make the line vanish, and the destructor closes whatever is left.
 * The counting helpers read /proc and the rusage totals, so tests can compare threads, descriptors
 * and CPU time before and after.
 */
#include "PtyPair.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

PtyPair::PtyPair() {
    char name[256];
    // openpty fills name with the slave's path, which the comN links then point at.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    slaveName = name;
}

PtyPair::~PtyPair() {
    CloseMaster();
    if (slave >= 0) {
        close(slave);
    }
}

void PtyPair::CloseMaster() {
    if (master >= 0) {
        close(master);
        // The reset keeps the destructor from closing the number a second time, since by then it
        // may belong to another descriptor.
        master = -1;
    }
}

void PtyPair::Write(const std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(master, data.data() + done, data.size() - done);
        // A write interrupted by a signal is retried. A short write advances done, and the rest
        // goes out on the next pass.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw std::runtime_error("write to pty master failed");
        }
        done += static_cast<size_t>(n);
    }
}

std::vector<uint8_t> PtyPair::Read(size_t n, std::chrono::milliseconds timeout) {
    std::vector<uint8_t> data;
    // One deadline covers the whole read, so several short polls together still stop after
    // timeout.
    auto until = std::chrono::steady_clock::now() + timeout;
    while (data.size() < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        // The remaining time is truncated to whole milliseconds, so less than 1 ms left counts as
        // expired.
        if (left.count() <= 0) {
            break;
        }
        struct pollfd p = {master, POLLIN, 0};
        // A poll timeout or error simply loops back to the deadline check.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        uint8_t buf[4096];
        // The read never asks for more than is still missing, so at most n bytes are returned.
        size_t want = std::min(sizeof buf, n - data.size());
        ssize_t got = read(master, buf, want);
        if (got > 0) {
            data.insert(data.end(), buf, buf + got);
        }
    }
    return data;
}

PortsDir::PortsDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "quorix-ports-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so templ then holds the name of the created folder.
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path = templ;
    // Any earlier value is overwritten, so the driver's ports folder is this one until the
    // destructor unsets it.
    setenv("QUORIX_PORTS_DIR", path.c_str(), 1);
}

PortsDir::~PortsDir() {
    unsetenv("QUORIX_PORTS_DIR");
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
}

void PortsDir::Link(int nPort, const std::string& target) {
    std::string link = path + "/com" + std::to_string(nPort);
    // symlink fails when the name exists, so any older link is removed first. The unlink's own
    // failure on a fresh name is ignored.
    unlink(link.c_str());
    if (symlink(target.c_str(), link.c_str()) != 0) {
        throw std::runtime_error("symlink failed");
    }
}

static size_t CountEntries(const char* dir) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++n;
    }
    return n;
}

size_t CountThreads() {
    // Each thread of the process has one entry under /proc/self/task.
    return CountEntries("/proc/self/task");
}

size_t CountDescriptors() {
    return CountEntries("/proc/self/fd");
}

std::chrono::microseconds ProcessCpuTime() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    // Seconds and microseconds are summed separately. A microsecond sum above one million still
    // adds up correctly, because chrono adds them as durations.
    return std::chrono::seconds(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           std::chrono::microseconds(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

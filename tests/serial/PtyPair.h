#pragma once
// A pseudo-terminal pair standing in for a serial line, and a temporary ports folder whose
// comN links point at it.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct PtyPair {
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Closes the far end, as when the instrument's cable or adapter goes away.
    void CloseMaster();
    // Writes all of data to the far end (blocking).
    void Write(const std::vector<uint8_t>& data);
    // Reads exactly n bytes from the far end, or fewer when timeout passes first.
    std::vector<uint8_t> Read(size_t n, std::chrono::milliseconds timeout);

    int master = -1;
    int slave = -1;  // kept open by the test, so the line stays up between openings
    std::string slaveName;
};

// A temporary folder made the ports folder (QUORIX_PORTS_DIR) for the test's lifetime.
struct PortsDir {
    PortsDir();
    ~PortsDir();
    PortsDir(const PortsDir&) = delete;
    PortsDir& operator=(const PortsDir&) = delete;

    // Makes comN a symbolic link to target (replacing an older link).
    void Link(int nPort, const std::string& target);

    std::string path;
};

// Thread count and descriptor count of this process.
size_t CountThreads();
size_t CountDescriptors();
// CPU time (user + system) used by the whole process so far.
std::chrono::microseconds ProcessCpuTime();

#pragma once
// The one pseudo-terminal helper of the tests and benchmarks: a line end that writes whole,
// reads with a deadline and splits response frames; a pseudo-terminal pair standing in for a
// serial line; a temporary ports folder whose comN links lead to it; and a few process
// counters. Qt-free, so the ThreadSanitizer build uses it too.

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A command frame as the instrument expects it: the filler payload 01..09 unless one is given.
Bytes CommandBytes(uint8_t code, const Bytes& payload = {1, 2, 3, 4, 5, 6, 7, 8, 9});

// One end of a line held by a test. Reads never wait past their deadline; while they wait,
// the idle function (when set) runs every few milliseconds, so that a widget test keeps its
// event loop turning.
class CLineEnd {
public:
    // Takes the descriptor (or none).
    explicit CLineEnd(int fd = -1) : m_fd(fd) {}
    // Opens a terminal device raw and non-blocking: the program's side of a line that another
    // party (the simulator) serves.
    explicit CLineEnd(const std::string& path);
    virtual ~CLineEnd();
    CLineEnd(const CLineEnd&) = delete;
    CLineEnd& operator=(const CLineEnd&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Close();
    void SetIdle(std::function<void()> idle) { m_idle = std::move(idle); }

    // Writes all of data (blocking); throws when the line refuses it.
    void Write(const Bytes& data);
    // Writes a command frame.
    void Send(uint8_t code, const Bytes& payload = {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Reads exactly n bytes, or fewer when timeout passes first or the line ends.
    Bytes Read(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads whole response frames (start byte, code, n, n bytes, one byte, end byte) until
    // count have arrived or the deadline passes; bytes outside frames are kept in Stray().
    std::vector<Bytes> ReadFrames(size_t count,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
    Bytes ReadFrame();
    // True when nothing at all arrives within the window.
    bool Quiet(std::chrono::milliseconds window);

    const Bytes& Stray() const { return m_stray; }
    const Bytes& Pending() const { return m_pending; }

protected:
    void Adopt(int fd) {
        Close();
        m_fd = fd;
    }

private:
    // Waits until the line is readable or timeout passes, running the idle function.
    bool WaitReadable(std::chrono::milliseconds timeout) const;

    int m_fd = -1;
    std::function<void()> m_idle;
    Bytes m_pending;
    Bytes m_stray;
};

// A pseudo-terminal pair standing in for a serial line. The line end is the far side, the
// instrument's; the test keeps one descriptor of the near side (slave) open, so that the line
// stays up while the program opens and closes its own.
class PtyPair : public CLineEnd {
public:
    PtyPair();
    // Also linked as comN in portsDir.
    PtyPair(const std::string& portsDir, int nPort);
    // A link it made is left pointing nowhere, so that comN never falls back to the
    // machine's own /dev/ttyS*.
    ~PtyPair() override;

    // Makes comN in portsDir a link to the near side (replacing an older link).
    void Link(const std::string& portsDir, int nPort);
    // Closes the far side, as when the instrument's cable or adapter goes away.
    void CloseMaster() { Close(); }
    // Closes the far side and the test's descriptor of the near side: the line is gone.
    void HangUp();
    // The line speed the program set on its side.
    speed_t Speed() const;

    int slave = -1;
    std::string slaveName;

private:
    std::vector<std::string> m_links;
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

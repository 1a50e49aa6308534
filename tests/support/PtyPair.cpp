/*
 * Implements the pseudo-terminal test helpers on POSIX descriptors. CLineEnd owns one non-blocking
 * descriptor; Read and ReadFrames both wait through WaitReadable, which runs the idle function
 * between short polls. ReadFrames keeps unsplit bytes in m_pending across calls, so a frame that
 * arrives over several reads is completed by a later call. PtyPair opens a pty, adopts the master
 * as its line end and keeps the slave open. PortsDir points QUORIX_PORTS_DIR at a temporary folder
 * of comN links, and the counters read /proc and getrusage.
 */
#include "tests/support/PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// How long one poll lasts while an idle function waits to run.
constexpr std::chrono::milliseconds kIdleSlice(10);

// Clamps at zero so that a passed deadline becomes a zero poll timeout; a negative timeout would
// make poll wait forever.
std::chrono::milliseconds Left(Clock::time_point until) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
}

void MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

}  // namespace

// Layout: 0x24, code, payload length, payload, low byte of the payload sum, 0x2A. With the default
// payload 1..9 the sum is 45, so code 0x10 gives 24 10 09 01..09 2D 2A.
Bytes CommandBytes(uint8_t code, const Bytes& payload) {
    Bytes frame{0x24, code, static_cast<uint8_t>(payload.size())};
    unsigned sum = 0;
    for (uint8_t b : payload) {
        frame.push_back(b);
        sum += b;
    }
    frame.push_back(static_cast<uint8_t>(sum & 0xFF));
    frame.push_back(0x2A);
    return frame;
}

CLineEnd::CLineEnd(const std::string& path)
    : m_fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (m_fd >= 0) {
        MakeRaw(m_fd);
    }
}

CLineEnd::~CLineEnd() {
    Close();
}

void CLineEnd::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

// A write on a non-blocking pty may take only part of the data, hence the loop. EINTR retries at
// once; EAGAIN waits up to 100 ms for room and retries with no limit; zero or any other error
// throws.
void CLineEnd::Write(const Bytes& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(m_fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) {
            throw std::runtime_error("write to the line failed");
        }
        done += static_cast<size_t>(n);
    }
}

void CLineEnd::Send(uint8_t code, const Bytes& payload) {
    Write(CommandBytes(code, payload));
}

bool CLineEnd::WaitReadable(std::chrono::milliseconds timeout) const {
    const auto until = Clock::now() + timeout;
    for (;;) {
        if (m_idle) {
            m_idle();
        }
        const auto left = Left(until);
        pollfd p{m_fd, POLLIN, 0};
        // With an idle function the wait is cut into 10 ms slices so the idle function runs
        // between them. Example: 25 ms left polls 10, 10 and 5 ms, then once more with zero before
        // giving up.
        const int slice = static_cast<int>((m_idle ? std::min(left, kIdleSlice) : left).count());
        const int ready = poll(&p, 1, slice);
        if (ready > 0) {
            return (p.revents & POLLIN) != 0;  // a hang-up alone ends the wait as well
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        // Checked after the poll, so even a zero timeout makes one non-waiting poll.
        if (left.count() == 0) {
            return false;
        }
    }
}

Bytes CLineEnd::Read(size_t n, std::chrono::milliseconds timeout) {
    Bytes data;
    const auto until = Clock::now() + timeout;
    while (data.size() < n && WaitReadable(Left(until))) {
        uint8_t buf[4096];
        // Asks for no more than is still missing, so bytes past n stay unread for the next call.
        const ssize_t got = read(m_fd, buf, std::min(sizeof buf, n - data.size()));
        if (got > 0) {
            data.insert(data.end(), buf, buf + got);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            break;
        }
    }
    return data;
}

std::vector<Bytes> CLineEnd::ReadFrames(size_t count, std::chrono::milliseconds timeout) {
    std::vector<Bytes> frames;
    const auto until = Clock::now() + timeout;
    for (;;) {
        while (frames.size() < count && !m_pending.empty()) {
            // Bytes before a start byte are moved to m_stray one at a time.
            if (m_pending[0] != 0x24) {
                m_stray.push_back(m_pending[0]);
                m_pending.erase(m_pending.begin());
                continue;
            }
            // A frame needs n + 5 bytes (start, code, n, payload, sum, end); until all are here
            // the partial frame stays pending. Example: n = 2 needs 7 bytes.
            if (m_pending.size() < 3 || m_pending.size() < size_t{m_pending[2]} + 5) {
                break;
            }
            const auto len = static_cast<long>(m_pending[2]) + 5;
            frames.emplace_back(m_pending.begin(), m_pending.begin() + len);
            m_pending.erase(m_pending.begin(), m_pending.begin() + len);
        }
        // Frames beyond count stay in m_pending for the next call; on timeout fewer than count are
        // returned.
        if (frames.size() >= count || !WaitReadable(Left(until))) {
            return frames;
        }
        uint8_t buf[512];
        const ssize_t n = read(m_fd, buf, sizeof buf);
        if (n <= 0) {
            return frames;
        }
        m_pending.insert(m_pending.end(), buf, buf + n);
    }
}

Bytes CLineEnd::ReadFrame() {
    auto frames = ReadFrames(1);
    // Empty when no frame arrives within the default 5 seconds.
    return frames.empty() ? Bytes{} : frames[0];
}

bool CLineEnd::Quiet(std::chrono::milliseconds window) {
    // Bytes already buffered count as not quiet, without waiting.
    return m_pending.empty() && !WaitReadable(window);
}

PtyPair::PtyPair() {
    int master = -1;
    char name[256] = {};
    // The slave is made raw as well, so the program's bytes pass unaltered.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    Adopt(master);
    MakeRaw(slave);
    slaveName = name;
}

PtyPair::PtyPair(const std::string& portsDir, int nPort) : PtyPair() {
    Link(portsDir, nPort);
}

PtyPair::~PtyPair() {
    HangUp();
    for (const std::string& link : m_links) {
        std::error_code ec;
        std::filesystem::remove(link, ec);
        // The new link names a path that does not exist; errors are ignored so the destructor
        // never throws.
        std::filesystem::create_symlink(link + ".no-such-tty", link, ec);
    }
}

void PtyPair::HangUp() {
    CloseMaster();
    if (slave >= 0) {
        close(slave);
        slave = -1;
    }
}

// Uses the throwing filesystem calls, so a failing remove or link throws here.
void PtyPair::Link(const std::string& portsDir, int nPort) {
    const std::string link = portsDir + "/com" + std::to_string(nPort);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(slaveName, link);
    m_links.push_back(link);
}

speed_t PtyPair::Speed() const {
    termios tio{};
    // Terminal settings belong to the device, so a speed the program set through its own
    // descriptor shows through the slave.
    tcgetattr(slave, &tio);
    return cfgetospeed(&tio);
}

PortsDir::PortsDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "quorix-ports-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, which is why the string's buffer is passed.
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path = templ;
    setenv("QUORIX_PORTS_DIR", path.c_str(), 1);
}

PortsDir::~PortsDir() {
    unsetenv("QUORIX_PORTS_DIR");
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void PortsDir::Link(int nPort, const std::string& target) {
    std::string link = path + "/com" + std::to_string(nPort);
    // The unlink result is ignored, so a missing older link is fine.
    unlink(link.c_str());
    if (symlink(target.c_str(), link.c_str()) != 0) {
        throw std::runtime_error("symlink failed");
    }
}

static size_t CountEntries(const char* dir) {
    size_t n = 0;
    // While iterating /proc/self/fd, the directory's own open handle is one of the entries
    // counted.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++n;
    }
    return n;
}

size_t CountThreads() {
    return CountEntries("/proc/self/task");
}

size_t CountDescriptors() {
    return CountEntries("/proc/self/fd");
}

std::chrono::microseconds ProcessCpuTime() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    // Seconds and microseconds are summed separately; a microsecond sum above a million is still
    // added correctly by chrono.
    return std::chrono::seconds(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           std::chrono::microseconds(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

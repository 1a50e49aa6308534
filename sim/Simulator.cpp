/*
 * Serves a simulated instrument on a pseudo-terminal: a serving thread polls the master and an
 * eventfd, feeds received bytes to the parser, passes whole commands to CInstrument and writes the
 * frames that come due, with optional noise and corruption, back to the master. All state is
 * guarded by m_mutex, which the thread releases only while blocked in poll; the public fault
 * setters just record requests for the thread to act on. A symbolic link can name the slave, and a
 * hang-up swaps in a new pseudo-terminal behind it.
 */
#include "sim/Simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// Output waiting for a reader beyond this is dropped: nobody is listening on the line.
constexpr size_t kMaxPendingOutput = 64 * 1024;
// After a hang-up is seen on the master, it is left alone this long before polling it again.
constexpr auto kHangUpPause = std::chrono::milliseconds(100);

// Must be called right after the failing call, before anything else can change errno.
std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Bytes 24 A1 give "24 A1"; the last blank is popped.
std::string Hex(const Bytes& bytes) {
    std::string s;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    if (!s.empty()) {
        s.pop_back();
    }
    return s;
}

// One byte is kept spare because readlink adds no terminating null; any failure, such as a path
// that is not a link, gives an empty string.
std::string ReadLink(const std::string& path) {
    std::array<char, 4096> buf{};
    const ssize_t n = readlink(path.c_str(), buf.data(), buf.size() - 1);
    return n < 0 ? std::string() : std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace

CSimulator::CSimulator(SimOptions options)
    : m_options(std::move(options)),
      m_instrument(InstrumentOptions{m_options.instant, m_options.seed, m_options.clock}),
      m_rng(m_options.seed + 1) {}

CSimulator::~CSimulator() {
    Stop();
}

bool CSimulator::OpenLine(std::string* error) {
    // Both ends are non-blocking, so reads and writes in the serving loop return at once instead
    // of holding the lock.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        *error = Errno("posix_openpt");
        return false;
    }
    std::array<char, 128> name{};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name.data(), name.size()) != 0) {
        *error = Errno("pseudo-terminal set-up");
        close(master);
        return false;
    }
    const int slave = open(name.data(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        *error = Errno("open pseudo-terminal slave");
        close(master);
        return false;
    }
    // Raw: every byte passes unchanged in both directions, nothing is echoed.
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        // A failure to read or set the attributes is ignored and the line used as it is.
        tcsetattr(slave, TCSANOW, &tio);
    }
    // Stored only on success; the parser and output buffer are reset so no half frame or old
    // output carries over to the new line.
    m_master = master;
    m_slave = slave;
    m_device = name.data();
    m_parser.Reset();
    m_out.clear();
    return true;
}

void CSimulator::CloseLine() {
    if (m_slave >= 0) {
        close(m_slave);
        m_slave = -1;
    }
    if (m_master >= 0) {
        close(m_master);
        m_master = -1;
    }
}

// A call while running succeeds without opening a second line; on failure every descriptor opened
// so far is closed again.
bool CSimulator::Start(std::string* error) {
    std::string dummy;
    if (error == nullptr) {
        error = &dummy;
    }
    std::lock_guard lock(m_mutex);
    if (m_bRunning) {
        return true;
    }
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        *error = Errno("eventfd");
        return false;
    }
    if (!OpenLine(error)) {
        close(m_wakeFd);
        m_wakeFd = -1;
        return false;
    }
    m_bStop = false;
    m_bRunning = true;
    // Started with the lock held, so Serve waits on m_mutex until Start returns.
    m_thread = std::thread(&CSimulator::Serve, this);
    return true;
}

// The thread is joined without the lock, since Serve needs it to see m_bStop. Clearing m_bRunning
// and notifying releases any HangUp still waiting.
void CSimulator::Stop() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_bRunning) {
            return;
        }
        m_bStop = true;
    }
    Wake();
    m_thread.join();
    // RemoveLink takes m_mutex itself, so it runs before the lock below.
    RemoveLink();
    std::lock_guard lock(m_mutex);
    CloseLine();
    close(m_wakeFd);
    m_wakeFd = -1;
    m_bRunning = false;
    m_cvHangUp.notify_all();
}

std::string CSimulator::DevicePath() const {
    std::lock_guard lock(m_mutex);
    return m_device;
}

// An existing path is refused unless it is a symbolic link into /dev/pts/ whose target no longer
// exists; only such a dead link is replaced.
bool CSimulator::CreateLink(const std::string& path, std::string* error) {
    std::string dummy;
    if (error == nullptr) {
        error = &dummy;
    }
    std::lock_guard lock(m_mutex);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        const std::string target = ReadLink(path);
        const bool stale = S_ISLNK(st.st_mode) && target.rfind("/dev/pts/", 0) == 0 &&
                           access(target.c_str(), F_OK) != 0;
        if (!stale) {
            *error = path + " already exists" +
                     (target.empty() ? std::string() : " (-> " + target + ")") +
                     "; remove it or choose another port number";
            return false;
        }
    }
    // Forgotten on failure, so later updates and RemoveLink leave the file system alone.
    m_linkPath = path;
    if (!UpdateLink(error)) {
        m_linkPath.clear();
        return false;
    }
    return true;
}

// Points the link at the current device, replacing it in one step.
bool CSimulator::UpdateLink(std::string* error) {
    // Nothing to point at or nothing to point with counts as success.
    if (m_linkPath.empty() || m_device.empty()) {
        return true;
    }
    // The link is made under a name carrying the process id and renamed over the old one, so the
    // path never goes missing; a leftover of that name is unlinked first.
    const std::string tmp = m_linkPath + ".new" + std::to_string(getpid());
    unlink(tmp.c_str());
    if (symlink(m_device.c_str(), tmp.c_str()) != 0) {
        *error = Errno(("cannot create link " + m_linkPath).c_str());
        return false;
    }
    if (rename(tmp.c_str(), m_linkPath.c_str()) != 0) {
        *error = Errno(("cannot create link " + m_linkPath).c_str());
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

void CSimulator::RemoveLink() {
    std::lock_guard lock(m_mutex);
    if (m_linkPath.empty()) {
        return;
    }
    // A link that now names something other than this device is left in place.
    if (ReadLink(m_linkPath) == m_device) {
        unlink(m_linkPath.c_str());
    }
    m_linkPath.clear();
}

// Adding 1 makes the eventfd readable, which ends the poll in Serve; Serve reads the counter back
// to zero.
void CSimulator::Wake() {
    const uint64_t one = 1;
    if (m_wakeFd >= 0) {
        [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
    }
}

void CSimulator::Log(const std::string& line) {
    if (m_options.log) {
        m_options.log(line);
    }
}

void CSimulator::SetGarbage(int nBytes) {
    std::lock_guard lock(m_mutex);
    m_nGarbage = nBytes < 0 ? 0 : nBytes;
}

// A code of 0 matches any response; each entry is used up by the first frame it matches.
void CSimulator::CorruptNext(Corruption how, uint8_t responseCode) {
    std::lock_guard lock(m_mutex);
    m_corruptions.push_back({how, responseCode});
}

void CSimulator::FailNextMeasurement() {
    std::lock_guard lock(m_mutex);
    m_instrument.m_faults.failMeasurement = true;
}

void CSimulator::FailNextPowerOn() {
    std::lock_guard lock(m_mutex);
    m_instrument.m_faults.failPower = true;
}

void CSimulator::PowerErrorNext(uint8_t errorCode) {
    std::lock_guard lock(m_mutex);
    m_instrument.m_faults.powerError = errorCode;
}

void CSimulator::SilenceNext(uint8_t commandCode) {
    std::lock_guard lock(m_mutex);
    m_instrument.m_faults.silenceOn.push_back(commandCode);
}

// With nAnswered 2, two matching commands are answered and the third hangs up the line unanswered.
void CSimulator::HangUpOn(uint8_t commandCode, unsigned nAnswered) {
    std::lock_guard lock(m_mutex);
    m_hangUpOn.push_back({commandCode, nAnswered});
}

// Waits until Serve has hung up for this request or the simulator stops. One DoHangUp serves every
// ticket taken before it, since Serve sets the done count to the wanted count.
void CSimulator::HangUp() {
    std::unique_lock lock(m_mutex);
    if (!m_bRunning) {
        return;
    }
    const unsigned ticket = ++m_nHangUpsWanted;
    Wake();
    m_cvHangUp.wait(lock, [&] { return m_nHangUpsDone >= ticket || !m_bRunning; });
}

size_t CSimulator::CommandsReceived() const {
    std::lock_guard lock(m_mutex);
    return m_nCommands;
}

size_t CSimulator::FramesRejected() const {
    std::lock_guard lock(m_mutex);
    return m_parser.RejectedFrames();
}

// Called with the lock held, on the serving thread. The new line is plugged in and the link
// moved to it before the old one goes down, so whoever sees the hang-up finds the link ready.
void CSimulator::DoHangUp() {
    Log("line hung up");
    // Cleared before OpenLine so the old line closes last; if the new line fails, m_master stays
    // -1 and Serve polls only the eventfd.
    const int oldMaster = m_master, oldSlave = m_slave;
    m_master = m_slave = -1;
    // Answers not yet sent are dropped, not carried to the new line.
    m_instrument.DropPending();
    std::string error;
    if (OpenLine(&error) && UpdateLink(&error)) {
        Log("new line " + m_device);
    } else {
        Log("no new line: " + error);
    }
    close(oldSlave);
    close(oldMaster);
}

void CSimulator::QueueFrame(const Bytes& frame) {
    // Checked before adding, so the buffer can pass the limit by one frame and its noise.
    if (m_out.size() > kMaxPendingOutput) {
        Log("line not read, frame dropped: " + Hex(frame));
        return;
    }
    // Line noise between frames: never a start byte, which would open a frame of its own.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < m_nGarbage; ++i) {
        auto b = static_cast<uint8_t>(byte(m_rng));
        m_out.push_back(b == kStartByte ? 0x00 : b);
    }
    Bytes out = frame;
    // At most one corruption per frame, from the first entry whose code is 0 or equals the frame's
    // response code; ChangeByte and DropByte act on byte 3, the first payload byte.
    for (auto it = m_corruptions.begin(); it != m_corruptions.end(); ++it) {
        if (it->code != 0 && it->code != frame[1]) {
            continue;
        }
        switch (it->how) {
            case Corruption::ChangeByte: {
                // Altered, but never into a start or end byte.
                auto b = static_cast<uint8_t>(out[3] ^ 0x40);
                if (b == kStartByte || b == kEndByte) {
                    b = static_cast<uint8_t>(out[3] ^ 0x41);
                }
                out[3] = b;
                break;
            }
            case Corruption::NoEndByte:
                // The sum stays right, so the receiver must reject on the end byte alone.
                out.back() = 0x00;
                break;
            case Corruption::DropByte:
                // The frame is now one byte shorter than its length byte says.
                out.erase(out.begin() + 3);
                break;
        }
        m_corruptions.erase(it);
        break;
    }
    Log("tx " + Hex(out));
    m_out.insert(m_out.end(), out.begin(), out.end());
}

void CSimulator::WriteOut() {
    // Whatever the master does not take stays in m_out, and Serve then polls for POLLOUT.
    while (!m_out.empty() && m_master >= 0) {
        const ssize_t n = write(m_master, m_out.data(), m_out.size());
        if (n <= 0) {
            return;  // EAGAIN: the serving loop waits for room
        }
        m_out.erase(m_out.begin(), m_out.begin() + n);
    }
}

// Reads until the master has nothing more, then handles the commands in arrival order, all with
// the same now.
void CSimulator::ReadCommands(TimePoint now) {
    std::array<uint8_t, 512> buf{};
    std::vector<Command> cmds;
    for (;;) {
        const ssize_t n = read(m_master, buf.data(), buf.size());
        if (n <= 0) {
            if (n < 0 && errno == EIO) {
                // Nobody holds the slave open (cannot happen while we keep ours): pause.
                m_hupUntil = SimClock::now() + kHangUpPause;
            }
            break;
        }
        m_parser.Feed(std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), cmds);
    }
    for (const Command& cmd : cmds) {
        ++m_nCommands;
        // Rebuilt for the log without sum and end byte, since the parser passes on only code and
        // payload.
        Bytes frame{kStartByte, cmd.code, 9};
        frame.insert(frame.end(), cmd.payload.begin(), cmd.payload.end());
        Log("rx " + Hex(frame));
        // A matching hang-up fault counts its answered commands down; at 0 this command goes
        // unanswered and the line is replaced.
        const auto hang = std::find_if(m_hangUpOn.begin(), m_hangUpOn.end(),
                                       [&](const HangUpFault& f) { return f.code == cmd.code; });
        if (hang != m_hangUpOn.end()) {
            if (hang->nAnswered == 0) {
                m_hangUpOn.erase(hang);
                DoHangUp();
                return;  // the rest was on the old line
            }
            --hang->nAnswered;
        }
        m_instrument.OnCommand(cmd, now);
    }
}

// Each pass performs a requested hang-up, sends what is due, then polls until the next answer is
// due, the pause ends, the master is ready or Wake is called.
void CSimulator::Serve() {
    std::unique_lock lock(m_mutex);
    while (!m_bStop) {
        if (m_nHangUpsDone < m_nHangUpsWanted) {
            DoHangUp();
            m_nHangUpsDone = m_nHangUpsWanted;
            m_cvHangUp.notify_all();
        }
        TimePoint now = SimClock::now();
        for (const Bytes& frame : m_instrument.TakeDue(now)) {
            QueueFrame(frame);
        }
        WriteOut();

        int timeoutMs = -1;
        if (const auto due = m_instrument.NextDue()) {
            // Rounded up so poll does not wake just before the answer: 2.3 ms left gives 3; a time
            // already past gives 0.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
            timeoutMs = static_cast<int>(std::max<long long>(ms, 0));
        }
        // While paused the master is left out of poll, since a hung-up master would keep reporting
        // POLLHUP and waking the loop.
        const bool paused = now < m_hupUntil;
        if (paused) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(m_hupUntil - now).count();
            timeoutMs =
                timeoutMs < 0 ? static_cast<int>(ms) : std::min(timeoutMs, static_cast<int>(ms));
        }
        std::array<pollfd, 2> fds{};
        fds[0] = {m_wakeFd, POLLIN, 0};
        nfds_t nfds = 1;
        if (m_master >= 0 && !paused) {
            const short events = static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT));
            fds[1] = {m_master, events, 0};
            nfds = 2;
        }
        lock.unlock();
        const int rc = poll(fds.data(), nfds, timeoutMs);
        lock.lock();
        if (rc < 0) {
            continue;  // EINTR
        }
        if ((fds[0].revents & POLLIN) != 0) {
            uint64_t value = 0;
            [[maybe_unused]] const ssize_t n = read(m_wakeFd, &value, sizeof value);
        }
        if (nfds == 2 && fds[1].fd == m_master) {
            now = SimClock::now();
            if ((fds[1].revents & POLLIN) != 0) {
                ReadCommands(now);
            } else if ((fds[1].revents & (POLLHUP | POLLERR)) != 0) {
                m_hupUntil = now + kHangUpPause;
            }
        }
    }
}

}  // namespace sim

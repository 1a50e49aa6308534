#include "serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

#include "serial/Log.h"
#include "serial/PortError.h"
#include "serial/PortMap.h"
#include "serial/TtyBaud.h"

namespace {

// Received bytes the owner has not taken yet. Beyond this the monitor thread stops reading
// and leaves further bytes to the tty (and its flow control) until the owner catches up.
constexpr size_t kRxQueueLimit = 1 << 20;
// Bytes read in one go before the monitor thread looks at the stop request again.
constexpr size_t kReadBurst = 64 * 1024;
// After a read, the monitor thread leaves the tty alone this long (still answering the stop
// request and new blocks at once), so that bytes and frames arriving one by one are taken
// several at a time: a wake-up of both threads for each would cost several times more
// processor time. 2 ms of delay is well below what USB serial adapters add themselves.
constexpr std::chrono::microseconds kReceiveGather{2000};
// The line counts as quiet (a frame in the making is torn) after this long without a byte,
// or after twenty byte times at slow rates.
constexpr std::chrono::milliseconds kMinLineGap{100};
constexpr int kGapByteTimes = 20;

struct PortEvent {
    unsigned msg;
    unsigned wParam;
};

void SignalEvent(int fd) {
    if (fd >= 0) {
        uint64_t one = 1;
        // An eventfd write only fails when the counter would overflow: it is signalled then.
        [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
    }
}

void ResetEvent(int fd) {
    uint64_t value;
    [[maybe_unused]] ssize_t n = read(fd, &value, sizeof value);
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Gives the tty back: exclusive use ends before the descriptor closes (the flag belongs to
// the tty, not to the descriptor, and would otherwise keep every later open by an ordinary
// user out while anyone else holds the line open); closing drops the flock. On a device that
// has gone the ioctl fails, harmlessly.
void ReleaseTty(int& fd) {
    if (fd >= 0) {
        ioctl(fd, TIOCNXCL);
        CloseFd(fd);
    }
}

speed_t TermiosSpeed(int nBaud) {
    switch (nBaud) {
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B0;  // not in the table: set through termios2
    }
}

struct SetupFailure {
    const char* call = nullptr;  // null: every step succeeded
    int nError = 0;
};

// The termios of a fully raw line (every byte value passes unchanged both ways: no echo, no
// CR/LF translation, no software flow control, no signal characters) with the given
// framing. False for a framing the tty cannot have.
bool MakeRawTermios(struct termios& tio, char parity, int nDataBits, int nStopBits) {
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXOFF | IXANY | INPCK | IGNPAR | IMAXBEL | IUCLC);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CREAD | CLOCAL;
    switch (nDataBits) {
        case 5:
            tio.c_cflag |= CS5;
            break;
        case 6:
            tio.c_cflag |= CS6;
            break;
        case 7:
            tio.c_cflag |= CS7;
            break;
        case 8:
            tio.c_cflag |= CS8;
            break;
        default:
            return false;
    }
    switch (parity) {
        case 'N':
        case 'n':
            break;
        case 'E':
        case 'e':
            tio.c_cflag |= PARENB;
            break;
        case 'O':
        case 'o':
            tio.c_cflag |= PARENB | PARODD;
            break;
        case 'M':
        case 'm':
            tio.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case 'S':
        case 's':
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            return false;
    }
    if (nStopBits == 2) {
        tio.c_cflag |= CSTOPB;
    } else if (nStopBits != 1) {
        return false;
    }
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return true;
}

// Takes the tty for this program alone and sets it up. The line is made raw first, at the
// rate it has, so that nothing that fails later (a rate the device refuses) can leave it
// cooked; then the rate is set and read back. Each step runs only if the one before
// succeeded. Opening a tty already raises DTR and RTS, as the instrument expects.
SetupFailure SetupTty(int fd, int nBaud, char parity, int nDataBits, int nStopBits) {
    if (ioctl(fd, TIOCEXCL) != 0) {
        return {"ioctl(TIOCEXCL)", errno};
    }
    struct termios tio {};
    if (tcgetattr(fd, &tio) != 0) {
        return {"tcgetattr()", errno};
    }
    if (!MakeRawTermios(tio, parity, nDataBits, nStopBits)) {
        return {"tcsetattr()", EINVAL};
    }
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        return {"tcsetattr()", errno};
    }
    if (nBaud <= 0) {
        return {"cfsetspeed()", EINVAL};
    }
    const speed_t speed = TermiosSpeed(nBaud);
    const char* rateCall = "tcsetattr()";
    if (speed != B0) {
        if (cfsetspeed(&tio, speed) != 0) {
            return {"cfsetspeed()", errno};
        }
        if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            return {"tcsetattr()", errno};
        }
    } else {
        rateCall = "ioctl(TCSETS2)";
        if (int err = SetTtyBaudOther(fd, nBaud); err != 0) {
            return {rateCall, err};
        }
    }
    // The device may round the rate or ignore it; a line more than 2% off the rate asked
    // for garbles every byte, so that counts as a failed step.
    int nActual = 0;
    if (int err = GetTtyBaud(fd, &nActual); err != 0) {
        return {"ioctl(TCGETS2)", err};
    }
    if (std::abs(static_cast<long long>(nActual) - nBaud) * 50 > nBaud) {
        return {rateCall, EINVAL};
    }
    if (tcflush(fd, TCIOFLUSH) != 0) {
        return {"tcflush()", errno};
    }
    return {};
}

// How long the line must be quiet before a frame in the making counts as torn.
std::chrono::milliseconds LineGap(int nBaud, char parity, int nDataBits, int nStopBits) {
    if (nBaud <= 0) {
        return kMinLineGap;
    }
    const bool bParity = parity != 'N' && parity != 'n';
    const long long nBitsPerByte = 1 + nDataBits + (bParity ? 1 : 0) + nStopBits;
    const auto gap = std::chrono::milliseconds(kGapByteTimes * nBitsPerByte * 1000 / nBaud + 1);
    return std::max(kMinLineGap, gap);
}

}  // namespace

// Threads: "owner" is the owner's thread (the driver's public calls and the posted drain and
// error-box calls), "monitor" the monitor thread. Every field but nPort is read and written
// under lock only.
struct CSerialPort::Shared {
    std::mutex lock;                  // guards every field below but nPort
    std::condition_variable changed;  // with lock: the send queue, the monitor or a box moved on
    // Owner writes (Initialise, destructor); monitor and owner read. Cleared when the driver
    // is reinitialised or destroyed, so that calls still posted do nothing.
    CPortOwner* pOwner = nullptr;
    // Set by the owner before the monitor thread starts, never changed after: read without
    // the lock.
    unsigned nPort = 0;

    // Receive path. Monitor appends received bytes and the gone message; owner takes them
    // in order (Drain) and clears them on reinitialisation.
    std::deque<PortEvent> rxQueue;
    // Monitor sets it when it posts a drain call, owner clears it when that call starts.
    bool bDrainPending = false;

    // Send side: owner appends blocks (Send) and clears them; monitor writes the front one
    // from sendOffset on and pops it.
    std::deque<std::vector<uint8_t>> sendQueue;
    size_t sendOffset = 0;

    bool bStopRequested = false;   // owner sets (StopMonitor), monitor and box waits read
    bool bMonitorRunning = false;  // owner sets at start, monitor clears when it ends
    bool bSuspended = false;       // owner sets (Suspend/ResumeMonitor), monitor reads
    bool bCommClosed = false;      // monitor sets when it closed the tty (device gone)
    uint64_t nBoxesPosted = 0;     // monitor counts the error boxes it posts
    uint64_t nBoxesDone = 0;       // owner counts the boxes answered; monitor waits for it
};

CSerialPort::CSerialPort() : m_pShared(std::make_shared<Shared>()) {}

CSerialPort::~CSerialPort() {
    StopMonitor();
    CloseDescriptors();
    std::lock_guard lk(m_pShared->lock);
    m_pShared->pOwner = nullptr;
    m_pShared->rxQueue.clear();
}

void CSerialPort::StopMonitor() {
    {
        std::lock_guard lk(m_pShared->lock);
        m_pShared->bStopRequested = true;
    }
    m_pShared->changed.notify_all();
    SignalEvent(m_hStopEvent);
    // The monitor thread never waits for the owner's thread except for an error box, and
    // that wait ends on the stop request too, so this join cannot deadlock with the caller.
    if (m_monitorThread.joinable()) {
        m_monitorThread.join();
    }
}

void CSerialPort::CloseDescriptors() {
    {
        std::lock_guard lk(m_pShared->lock);
        if (m_pShared->bCommClosed) {
            m_hComm = -1;
        }
    }
    ReleaseTty(m_hComm);
    CloseFd(m_hStopEvent);
    CloseFd(m_hSendEvent);
}

bool CSerialPort::Initialise(CPortOwner* pPortOwner, int portnr, int baud, char parity,
                             int databits, int stopbits, uint32_t nBufferSize) {
    StopMonitor();
    CloseDescriptors();
    m_bOpen = false;
    {
        // Calls still posted for the old port find no owner and do nothing.
        std::lock_guard lk(m_pShared->lock);
        m_pShared->pOwner = nullptr;
        m_pShared->rxQueue.clear();
        m_pShared->sendQueue.clear();
    }
    m_pShared->changed.notify_all();
    m_pShared = std::make_shared<Shared>();
    m_pShared->pOwner = pPortOwner;
    m_pShared->nPort = static_cast<unsigned>(portnr);
    m_nComPort = static_cast<unsigned>(portnr);
    m_nSendBufferSize = nBufferSize;

    m_nOpenError = 0;
    m_strDevice.clear();
    m_gap = LineGap(baud, parity, databits, stopbits);

    std::string device = PortDevicePath(portnr);
    if (pPortOwner == nullptr || device.empty()) {
        m_nOpenError = ENODEV;
        return false;
    }
    // The device itself, for messages: the ports folder's link is only a name for it.
    if (char* real = realpath(device.c_str(), nullptr); real != nullptr) {
        m_strDevice = real;
        std::free(real);
    } else {
        m_strDevice = device;
    }
    m_hStopEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_hSendEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_hStopEvent < 0 || m_hSendEvent < 0) {
        m_nOpenError = errno;
        pPortOwner->OnPortError({"eventfd()", errno, m_nComPort});
        CloseDescriptors();
        return false;
    }

    m_hComm = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_hComm < 0) {
        m_nOpenError = errno;
        // A port that is not there, or held by another program (EBUSY: it set exclusive
        // use), is reported by the caller. A port that is there but not ours to use needs
        // the operator to act, so say how.
        if (m_nOpenError == EACCES || m_nOpenError == EPERM) {
            pPortOwner->OnPortError({"open(" + device + ")", m_nOpenError, m_nComPort, true});
        }
        return false;
    }
    // Serial programs take an advisory lock as well; one held elsewhere means the port is in
    // use, and the line is left untouched.
    if (flock(m_hComm, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        m_nOpenError = EBUSY;
        CloseFd(m_hComm);
        return false;
    }
    SetupFailure failure = SetupTty(m_hComm, baud, parity, databits, stopbits);
    if (failure.call != nullptr) {
        // A line that is not raw at the rate asked for garbles whatever goes over it: the
        // port stays closed, and the operator learns which step failed.
        m_nOpenError = failure.nError;
        ReleaseTty(m_hComm);
        pPortOwner->OnPortError({failure.call, failure.nError, m_nComPort});
        return false;
    }
    m_bOpen = true;
    return true;
}

bool CSerialPort::StartMonitor() {
    if (!m_bOpen) {
        return false;
    }
    if (m_monitorThread.joinable()) {
        std::lock_guard lk(m_pShared->lock);
        if (m_pShared->bMonitorRunning) {
            return true;
        }
    }
    if (m_monitorThread.joinable()) {
        m_monitorThread.join();
    }
    {
        std::lock_guard lk(m_pShared->lock);
        m_pShared->bStopRequested = false;
        m_pShared->bMonitorRunning = true;
    }
    ResetEvent(m_hStopEvent);
    try {
        m_monitorThread = std::thread(&CSerialPort::MonitorThread, this, m_pShared, m_hComm);
    } catch (const std::system_error&) {
        std::lock_guard lk(m_pShared->lock);
        m_pShared->bMonitorRunning = false;
        return false;
    }
    return true;
}

bool CSerialPort::ResumeMonitor() {
    {
        std::lock_guard lk(m_pShared->lock);
        m_pShared->bSuspended = false;
    }
    SignalEvent(m_hSendEvent);
    return true;
}

bool CSerialPort::SuspendMonitor() {
    {
        std::lock_guard lk(m_pShared->lock);
        m_pShared->bSuspended = true;
    }
    SignalEvent(m_hSendEvent);
    return true;
}

void CSerialPort::Close() {
    StopMonitor();
    m_bOpen = false;
    {
        std::lock_guard lk(m_pShared->lock);
        m_pShared->sendQueue.clear();
        m_pShared->sendOffset = 0;
        if (m_pShared->bCommClosed) {
            m_hComm = -1;
        }
    }
    m_pShared->changed.notify_all();
    // Release the device at once, so that another program (or a later Initialise) can
    // have it; the eventfds stay until the next Initialise.
    ReleaseTty(m_hComm);
}

bool CSerialPort::IsOpen() const {
    return m_bOpen;
}

unsigned CSerialPort::GetPortNumber() const {
    return m_nComPort;
}

int CSerialPort::GetOpenError() const {
    return m_nOpenError;
}

bool CSerialPort::IsInUseElsewhere() const {
    return m_nOpenError == EBUSY;
}

const std::string& CSerialPort::GetDevicePath() const {
    return m_strDevice;
}

void CSerialPort::Send(const uint8_t* data, size_t length) {
    if (!m_bOpen || length == 0) {
        return;
    }
    {
        std::lock_guard lk(m_pShared->lock);
        m_pShared->sendQueue.emplace_back(data, data + length);
    }
    SignalEvent(m_hSendEvent);
}

bool CSerialPort::WaitUntilSent(std::chrono::milliseconds timeout) {
    std::shared_ptr<Shared> s = m_pShared;
    std::unique_lock lk(s->lock);
    s->changed.wait_for(lk, timeout, [&] {
        return s->sendQueue.empty() || !s->bMonitorRunning || s->bStopRequested;
    });
    return s->sendQueue.empty();
}

void CSerialPort::MonitorThread(std::shared_ptr<Shared> pShared, int hComm) {
    Shared& s = *pShared;
    bool bOutputBlocked = false;  // the tty took no more; wait until it is writable
    using Clock = std::chrono::steady_clock;
    auto gatherUntil = Clock::time_point::min();
    // Bytes have come since the line was last reported quiet; it is quiet at quietAt.
    bool bQuietDue = false;
    auto quietAt = Clock::time_point::max();
    for (;;) {
        bool bSuspended;
        bool bRoomToRead;
        {
            std::lock_guard lk(s.lock);
            bSuspended = s.bSuspended;
            bRoomToRead = s.rxQueue.size() < kRxQueueLimit;
        }
        auto now = Clock::now();
        bool bGathering = now < gatherUntil;
        const bool bWatchInput = !bSuspended && bRoomToRead && !bGathering;
        short events = 0;
        if (!bSuspended) {
            events =
                static_cast<short>((bWatchInput ? POLLIN : 0) | (bOutputBlocked ? POLLOUT : 0));
        }
        // Lower index wins: the stop request over reading, reading over writing.
        struct pollfd fds[3] = {
            {m_hStopEvent, POLLIN, 0},
            {bSuspended ? -1 : hComm, events, 0},
            {m_hSendEvent, POLLIN, 0},
        };
        // While gathering, with the receive queue full, or until the line counts as quiet,
        // look again a little later.
        auto wakeAt = Clock::time_point::max();
        if (!bSuspended && bGathering) {
            wakeAt = gatherUntil;
        } else if (!bSuspended && !bRoomToRead) {
            wakeAt = now + std::chrono::milliseconds(10);
        } else if (bWatchInput && bQuietDue) {
            wakeAt = std::max(now, quietAt);
        }
        struct timespec wait {};
        struct timespec* pWait = nullptr;
        if (wakeAt != Clock::time_point::max()) {
            auto ns = std::chrono::nanoseconds(wakeAt - now);
            wait.tv_sec = static_cast<time_t>(ns.count() / 1000000000);
            wait.tv_nsec = static_cast<long>(ns.count() % 1000000000);
            pWait = &wait;
        }
        int r = ppoll(fds, 3, pWait, nullptr);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The port can no longer be watched: as good as gone.
            DeviceGone(pShared, hComm);
            return;
        }
        if (fds[0].revents != 0) {
            break;
        }
        short rev = fds[1].revents;
        size_t nReceived = 0;
        // A hang-up may come with bytes still to read (also while gathering): read them first.
        if ((rev & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            !ReceivePending(pShared, hComm, nReceived)) {
            DeviceGone(pShared, hComm);
            return;
        }
        if (nReceived > 0) {
            gatherUntil = Clock::now() + kReceiveGather;
            bQuietDue = true;
            quietAt = Clock::now() + m_gap;
        } else if (bWatchInput && bQuietDue && Clock::now() >= quietAt) {
            // Nothing has come for a gap since the last byte read (and nothing waits in the
            // tty): a frame in the making has been torn.
            bQuietDue = false;
            QueueEvent(pShared, WM_PORT_IDLE, 0);
        }
        // A hang-up with nothing (more) to read: the device is gone.
        if ((rev & (POLLHUP | POLLERR | POLLNVAL)) != 0 && nReceived == 0) {
            DeviceGone(pShared, hComm);
            return;
        }
        if ((fds[2].revents & POLLIN) != 0) {
            ResetEvent(m_hSendEvent);
        }
        if ((rev & POLLOUT) != 0) {
            bOutputBlocked = false;
        }
        if (!bSuspended && !bOutputBlocked && !WritePending(pShared, hComm, bOutputBlocked)) {
            DeviceGone(pShared, hComm);
            return;
        }
        // No WM_PORT_CTS (or other line-state message) here: a POSIX tty has no comm-event
        // wake-up to report, and the owner acts only on received bytes.
    }
    {
        std::lock_guard lk(s.lock);
        s.bMonitorRunning = false;
    }
    s.changed.notify_all();
}

void CSerialPort::QueueEvent(const std::shared_ptr<Shared>& pShared, unsigned msg,
                             unsigned wParam) {
    bool bPost;
    {
        std::lock_guard lk(pShared->lock);
        pShared->rxQueue.push_back({msg, wParam});
        bPost = !pShared->bDrainPending && pShared->pOwner != nullptr;
        pShared->bDrainPending = pShared->bDrainPending || bPost;
    }
    if (bPost) {
        PostDrain(pShared);
    }
}

bool CSerialPort::ReceivePending(const std::shared_ptr<Shared>& pShared, int hComm,
                                 size_t& nTotal) {
    Shared& s = *pShared;
    uint8_t RXBuff[4096];
    nTotal = 0;
    while (nTotal < kReadBurst) {
        ssize_t n = read(hComm, RXBuff, sizeof RXBuff);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                break;
            }
            // EIO and the like: the device is gone (a hung-up tty, an unplugged adapter).
            return false;
        }
        if (n == 0) {
            // Readable yet nothing to read: the far end has gone.
            return nTotal > 0;
        }
        nTotal += static_cast<size_t>(n);
        bool bPost;
        {
            std::lock_guard lk(s.lock);
            for (ssize_t i = 0; i < n; ++i) {
                s.rxQueue.push_back({WM_PORT_RXCHAR, RXBuff[i]});
            }
            bPost = !s.bDrainPending && s.pOwner != nullptr;
            s.bDrainPending = s.bDrainPending || bPost;
        }
        if (bPost) {
            PostDrain(pShared);
        }
        if (static_cast<size_t>(n) < sizeof RXBuff) {
            break;
        }
    }
    return true;
}

bool CSerialPort::WritePending(const std::shared_ptr<Shared>& pShared, int hComm,
                               bool& bOutputBlocked) {
    Shared& s = *pShared;
    for (;;) {
        const uint8_t* pData;
        size_t nLeft;
        {
            std::lock_guard lk(s.lock);
            if (s.sendQueue.empty() || s.bStopRequested) {
                return true;
            }
            // Send only appends, so the front block stays put while it is written.
            const std::vector<uint8_t>& block = s.sendQueue.front();
            pData = block.data() + s.sendOffset;
            nLeft = block.size() - s.sendOffset;
        }
        ssize_t n = write(hComm, pData, nLeft);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                bOutputBlocked = true;
                return true;
            }
            if (errno == EIO || errno == ENXIO || errno == ENODEV) {
                return false;
            }
            int err = errno;
            {
                // The block cannot be written: drop it and go on with the next one.
                std::lock_guard lk(s.lock);
                s.sendQueue.pop_front();
                s.sendOffset = 0;
            }
            s.changed.notify_all();
            ReportError(pShared, "write()", err);
            continue;
        }
        QUORIX_LOG(LogChannel::Frames, LogLevel::Debug, "wrote " + HexBytes({pData, size_t(n)}));
        bool bDone = false;
        {
            std::lock_guard lk(s.lock);
            s.sendOffset += static_cast<size_t>(n);
            if (s.sendOffset == s.sendQueue.front().size()) {
                s.sendQueue.pop_front();
                s.sendOffset = 0;
                bDone = true;
            }
        }
        if (bDone) {
            s.changed.notify_all();
        }
    }
}

void CSerialPort::DeviceGone(const std::shared_ptr<Shared>& pShared, int hComm) {
    QUORIX_LOG(LogChannel::Serial, LogLevel::Debug, "gone: " + PortDevicePath(int(m_nComPort)));
    // Release the device now: an adapter plugged in again can then come back under the
    // same name, and the port can be opened again without restarting.
    ReleaseTty(hComm);
    m_bOpen = false;
    bool bPost;
    {
        std::lock_guard lk(pShared->lock);
        pShared->bCommClosed = true;
        pShared->sendQueue.clear();
        pShared->sendOffset = 0;
        // After every byte received before it, so the owner sees them first.
        pShared->rxQueue.push_back({WM_PORT_GONE, 0});
        bPost = !pShared->bDrainPending && pShared->pOwner != nullptr;
        pShared->bDrainPending = pShared->bDrainPending || bPost;
        pShared->bMonitorRunning = false;
    }
    pShared->changed.notify_all();
    if (bPost) {
        PostDrain(pShared);
    }
}

void CSerialPort::ReportError(const std::shared_ptr<Shared>& pShared, const char* szCall,
                              int nError) {
    PortError error{szCall, nError, m_nComPort};
    CPortOwner* pOwner;
    uint64_t nTicket;
    {
        std::lock_guard lk(pShared->lock);
        if (pShared->bStopRequested || pShared->pOwner == nullptr) {
            return;
        }
        pOwner = pShared->pOwner;
        nTicket = ++pShared->nBoxesPosted;
    }
    pOwner->PostToOwner([pShared, error, nTicket] {
        CPortOwner* pBoxOwner;
        {
            std::lock_guard lk(pShared->lock);
            pBoxOwner = pShared->pOwner;
        }
        if (pBoxOwner != nullptr) {
            pBoxOwner->OnPortError(error);
        }
        {
            std::lock_guard lk(pShared->lock);
            pShared->nBoxesDone = std::max(pShared->nBoxesDone, nTicket);
        }
        pShared->changed.notify_all();
    });
    // Wait until the operator has closed the box, or until asked to stop: the owner's
    // thread may itself be waiting for this thread to end.
    std::unique_lock lk(pShared->lock);
    pShared->changed.wait(
        lk, [&] { return pShared->nBoxesDone >= nTicket || pShared->bStopRequested; });
}

void CSerialPort::PostDrain(const std::shared_ptr<Shared>& pShared) {
    CPortOwner* pOwner;
    {
        std::lock_guard lk(pShared->lock);
        pOwner = pShared->pOwner;
    }
    if (pOwner != nullptr) {
        pOwner->PostToOwner([pShared] { Drain(pShared); });
    }
}

// Runs on the owner's thread. Takes one event at a time under the lock: a handler that
// runs a nested event loop (a modal box) may run another drain meanwhile, and the bytes
// still come out in the order they arrived.
void CSerialPort::Drain(const std::shared_ptr<Shared>& pShared) {
    Shared& s = *pShared;
    {
        std::lock_guard lk(s.lock);
        s.bDrainPending = false;
    }
    for (;;) {
        PortEvent ev;
        CPortOwner* pOwner;
        unsigned nPort;
        {
            std::lock_guard lk(s.lock);
            if (s.pOwner == nullptr || s.rxQueue.empty()) {
                return;
            }
            ev = s.rxQueue.front();
            s.rxQueue.pop_front();
            pOwner = s.pOwner;
            nPort = s.nPort;
        }
        pOwner->OnPortMessage(ev.msg, ev.wParam, nPort);
    }
}

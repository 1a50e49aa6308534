/*
 * Runs the driver's side of the line on the engine's one thread. The driver hands work to
 * PostToOwner, which queues a call under a lock and bumps an eventfd. Next runs the queued calls,
 * so received bytes reach the receiver and each dispatched frame is appended by a handler override
 * as a Response. Next then returns the oldest response, or a lost port, a time-out or a signal.
 * Await filters the responses by code, and Run feeds them to a memory download. Open resets the
 * per-port state before the driver starts.
 */
#include "cli/RequestEngine.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

// The receiver's frame callback is posted through the queue instead of calling OnPortFrame
// directly, so frames are dispatched when RunQueued runs them. The eventfd is non-blocking, so
// RunQueued's read returns at once when nothing was written.
CRequestEngine::CRequestEngine(int signalFd)
    : m_hWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_hSignal(signalFd),
      m_receiver(this, [this] { PostToOwner([this] { m_receiver.OnPortFrame(); }); }),
      m_link(this) {}

CRequestEngine::~CRequestEngine() {
    // Stops the monitor thread before the queue it posts to goes.
    m_link.ClosePort();
    if (m_hWake >= 0) {
        close(m_hWake);
    }
}

bool CRequestEngine::Open(int nPort, int nBaud) {
    // Clears what a previous port left behind (errors, lost flag, half-received bytes), so a
    // reopened port starts clean.
    m_portErrors.clear();
    m_bPortGone = false;
    m_receiver.Reset();
    // While OpenPort runs, driver errors are only collected in m_portErrors, not printed.
    // Reporting is switched back on once OpenPort returns.
    m_bReportErrors = false;
    const bool bOpened = m_link.OpenPort(nPort, nBaud);
    m_bReportErrors = true;
    // A set-up step that failed leaves the port open for the window's operator, who has seen
    // the box; a script gets no garbled line instead.
    if (bOpened && !m_portErrors.empty()) {
        m_link.ClosePort();
        return false;
    }
    return bOpened;
}

void CRequestEngine::Close(std::chrono::milliseconds timeout) {
    if (m_link.IsPortOpen()) {
        m_link.WaitUntilSent(timeout);
    }
    m_link.ClosePort();
}

void CRequestEngine::PostToOwner(std::function<void()> fn) {
    {
        // The lock guards m_calls against the driver's thread. The eventfd write then wakes the
        // poll in Next.
        std::lock_guard lk(m_lock);
        m_calls.push_back(std::move(fn));
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_hWake, &one, sizeof one);
}

void CRequestEngine::OnPortMessage(unsigned msg, unsigned wParam, unsigned) {
    if (msg == WM_PORT_RXCHAR) {
        // wParam carries the received byte, kept to its low 8 bits.
        m_receiver.OnPortRxChar(static_cast<uint8_t>(wParam));
    } else if (msg == WM_PORT_IDLE) {
        // A frame torn by a quiet line never holds back the answers behind it.
        m_receiver.DropPartialFrame();
    } else if (msg == WM_PORT_GONE) {
        // Next reports the lost port only after the responses already queued have been handed out.
        m_bPortGone = true;
        m_receiver.Reset();
    }
}

void CRequestEngine::OnPortError(const PortError& error) {
    const std::string text = FormatPortError(error);
    // While the port opens the caller reports it with its own words; later failures of the
    // line (a write that failed) are told at once, as the window shows them at once.
    if (m_bReportErrors) {
        std::fprintf(stderr, "quorix-cli: %s", text.c_str());
        if (text.empty() || text.back() != '\n') {
            std::fputc('\n', stderr);
        }
    }
    // Kept in every case, so Open can see that a set-up step failed even while printing was off.
    m_portErrors.push_back(text);
}

void CRequestEngine::OnMemoSaved(MemoField field) {
    // Each memo field has its own response code. It carries the same one-byte placeholder payload
    // 1 as the other answers without data.
    switch (field) {
        case MemoField::DeviceNumber:
            Add(ResponseCode::DeviceNumberSaved, 1);
            break;
        case MemoField::Tester:
            Add(ResponseCode::TesterSaved, 1);
            break;
        case MemoField::Location:
            Add(ResponseCode::LocationSaved, 1);
            break;
    }
}

void CRequestEngine::Add(ResponseCode code, std::span<const uint8_t> payload) {
    // Copies the bytes, so the Response owns its payload.
    m_responses.push_back({code, std::vector<uint8_t>(payload.begin(), payload.end())});
}

bool CRequestEngine::RunQueued() {
    uint64_t value;
    // Draining the eventfd counter stops poll waking again for calls that are handled below.
    [[maybe_unused]] const ssize_t n = read(m_hWake, &value, sizeof value);
    bool bAny = false;
    for (;;) {
        std::function<void()> fn;
        {
            // The lock is held only while one call is taken, so a running call may post more; the
            // loop runs those too before returning.
            std::lock_guard lk(m_lock);
            if (m_calls.empty()) {
                return bAny;
            }
            fn = std::move(m_calls.front());
            m_calls.pop_front();
        }
        fn();
        bAny = true;
    }
}

WaitResult CRequestEngine::Next(Clock::time_point deadline, Response* pOut) {
    for (;;) {
        // Runs the queued calls first, so responses that have already arrived are returned without
        // waiting.
        RunQueued();
        if (!m_responses.empty()) {
            if (pOut != nullptr) {
                *pOut = std::move(m_responses.front());
            }
            m_responses.pop_front();
            return WaitResult::Answered;
        }
        if (m_bPortGone) {
            return WaitResult::PortGone;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return WaitResult::TimedOut;
        }
        // Rounded up so poll never sleeps short of the deadline and spins. For example, 0.4 ms
        // left becomes 1 ms rather than 0. Each poll is capped at 60 s, and the loop rechecks the
        // deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        struct pollfd fds[2] = {{m_hSignal, POLLIN, 0}, {m_hWake, POLLIN, 0}};
        const int r = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 60000)));
        // EINTR just loops again. Any other poll failure ends the wait as TimedOut.
        if (r < 0 && errno != EINTR) {
            return WaitResult::TimedOut;
        }
        if (r > 0 && (fds[0].revents & POLLIN) != 0) {
            struct signalfd_siginfo info {};
            // A short read of the signalfd is ignored and the wait goes on.
            if (read(m_hSignal, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                m_nSignal = static_cast<int>(info.ssi_signo);
                return WaitResult::Interrupted;
            }
        }
    }
}

WaitResult CRequestEngine::Await(std::initializer_list<ResponseCode> codes,
                                 std::chrono::milliseconds timeout, Response* pOut) {
    // The deadline is fixed once, so dropping responses with other codes never lengthens the wait.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Response response;
        const WaitResult result = Next(deadline, &response);
        if (result != WaitResult::Answered) {
            return result;
        }
        if (std::find(codes.begin(), codes.end(), response.code) != codes.end()) {
            if (pOut != nullptr) {
                *pOut = std::move(response);
            }
            return WaitResult::Answered;
        }
    }
}

void CRequestEngine::RequestIndex() {
    // Answers not yet taken are dropped before each download request, so the download sees only
    // replies that follow it.
    DropResponses();
    m_link.RequestHistoryIndex();
}

void CRequestEngine::RequestRecord(uint8_t number) {
    DropResponses();
    m_link.ReadHistoryRecord(number);
}

void CRequestEngine::Run(CMemoryDownload& download) {
    while (download.IsRunning()) {
        Response response;
        // When the download has no deadline, Next gets the current time. It then returns a
        // response that is already waiting, or TimedOut, which runs OnTimer. Payloads that fail to
        // decode and other codes are skipped. The loop ends only when the download stops running.
        switch (Next(download.Deadline().value_or(Clock::now()), &response)) {
            case WaitResult::Answered:
                if (response.code == ResponseCode::HistoryIndexEntry) {
                    if (const auto entry = DecodeIndexEntry(response.payload)) {
                        download.OnIndexEntry(*entry);
                    }
                } else if (response.code == ResponseCode::HistoryRecord) {
                    if (const auto record = DecodeRecord(response.payload)) {
                        download.OnRecord(*record);
                    }
                }
                break;
            case WaitResult::TimedOut:
                download.OnTimer();
                break;
            case WaitResult::PortGone:
                download.OnLineLost();
                break;
            case WaitResult::Interrupted:
                download.Cancel();
                break;
        }
    }
}

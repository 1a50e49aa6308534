/*
 * Places the real console view on a pseudo-terminal so that tests can drive it through the serial
 * protocol. CPtyEnd opens a pty pair, makes the slave raw, links it as com<N> in a directory and
 * exports that directory in QUORIX_PORTS_DIR, ready for the port to be opened. CConsoleOnLine
 * builds the view, a CLineOwner that feeds incoming port bytes to a receiver, and a CDeviceLink
 * opened on that port at 9600 baud, then shows the view and marks itself ready. Tests write reply
 * frames into the pty master with Respond and read what the link sent with Read. CBoxRecorder
 * swaps in a responder that records message-box requests and restores the previous one when
 * destroyed.
 */
#include "tests/run/ConsoleLine.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <QDir>
#include <QTest>
#include <cerrno>

// The argc and argv are static because QApplication keeps references to them after construction.
// The instance is never deleted, so one application serves every test in the process.
void EnsureApplication() {
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "run_view_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

// Pumps events for up to 10 ms and sleeps 2 ms between checks. On timeout it tests the condition
// once more, so a condition met during the last pump still counts.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

CPtyEnd::CPtyEnd(int nPort) {
    // On any failure both descriptors are set to -1 and the ports variable is left unset, so the
    // destructor closes nothing.
    if (!m_dir.isValid() || openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    termios tio{};
    tcgetattr(m_slave, &tio);
    // Raw mode makes the line discipline pass bytes unchanged, with no echo or line editing that
    // would alter binary frames.
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
    const QString link = QDir(m_dir.path()).filePath(QStringLiteral("com%1").arg(nPort));
    if (symlink(ttyname(m_slave), link.toLocal8Bit().constData()) != 0) {
        close(m_master);
        close(m_slave);
        m_master = m_slave = -1;
        return;
    }
    // The variable is exported only after the com<N> link exists, so anything reading it finds the
    // port.
    qputenv("QUORIX_PORTS_DIR", m_dir.path().toLocal8Bit());
}

CPtyEnd::~CPtyEnd() {
    if (m_master >= 0) {
        close(m_master);
        close(m_slave);
    }
    // Unset even when construction failed and the variable was never set.
    qunsetenv("QUORIX_PORTS_DIR");
}

// Loops until every byte is written and retries on EINTR. Any other error, or a zero-length write,
// stops silently with the frame possibly only partly written.
void CPtyEnd::Write(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// Collects bytes until n arrive or timeoutMs passes, and returns fewer than n on timeout. Each
// poll waits at most 20 ms so the deadline is checked often. Each read asks for no more than the
// bytes still missing, so extra bytes stay in the pty for the next call. Read errors are ignored
// and the loop carries on.
Bytes CPtyEnd::Read(size_t n, int timeoutMs) {
    Bytes out;
    QElapsedTimer timer;
    timer.start();
    while (out.size() < n) {
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0) {
            break;
        }
        pollfd pfd{m_master, POLLIN, 0};
        if (poll(&pfd, 1, std::min(left, 20)) <= 0) {
            continue;
        }
        uint8_t buffer[256];
        const ssize_t got = read(m_master, buffer, std::min(sizeof(buffer), n - out.size()));
        if (got > 0) {
            out.insert(out.end(), buffer, buffer + got);
        }
    }
    return out;
}

CLineOwner::CLineOwner(CResponseHandler* pHandler)
    : m_receiver(pHandler, [this] { m_bridge.Post([this] { m_receiver.OnPortFrame(); }); }) {}

void CLineOwner::PostToOwner(std::function<void()> fn) {
    m_bridge.Post(std::move(fn));
}

// Only received-character messages matter here, and wParam carries the byte in its low 8 bits.
void CLineOwner::OnPortMessage(unsigned msg, unsigned wParam, unsigned /*lParam*/) {
    if (msg == WM_PORT_RXCHAR) {
        m_receiver.OnPortRxChar(static_cast<uint8_t>(wParam));
    }
}

void CLineOwner::ShowPortError(const std::string& text) {
    // Port errors are collected instead of displayed, so tests can check them.
    m_portErrors.push_back(text);
}

CBoxRecorder::CBoxRecorder(BoxAnswer answer) : m_answer(answer) {
    // The lambda captures this, so the recorder must outlive every box request made while it is
    // installed.
    m_previous = SetBoxResponder([this](const BoxRequest& request) {
        m_boxes.push_back(request);
        return m_answer;
    });
}

CBoxRecorder::~CBoxRecorder() {
    SetBoxResponder(m_previous);
}

// The order matters: the pty exists before the application, the view gets the owner as its
// response handler, and the link reports to the owner. On any failure the constructor returns
// early with m_bReady still false.
CConsoleOnLine::CConsoleOnLine(int nPort) : m_pty(nPort) {
    EnsureApplication();
    m_view = std::make_unique<CQuorixView>();
    m_owner = std::make_unique<CLineOwner>(m_view.get());
    m_link = std::make_unique<CDeviceLink>(m_owner.get());
    if (!m_pty.IsOpen() || !m_link->OpenPort(nPort, 9600)) {
        return;
    }
    g_pDeviceLink = m_link.get();
    // The view reads the receiver's progress counter through this pointer, so both share one
    // count.
    m_view->m_pProgressCount = &m_owner->m_receiver.m_nProgressCount;
    m_view->OnInitialUpdate();
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get())) {
        return;
    }
    // What the connect reply does to the console: enabled, memos filled.
    m_view->OnMemoReceived(Bytes(24, 0));
    // Ready only when the port is open, the window is exposed and the memos have been filled.
    m_bReady = true;
}

// The global is cleared first, so no code reaches the link while it closes. The port closes before
// the view goes away, and the final processEvents runs whatever the teardown posted.
CConsoleOnLine::~CConsoleOnLine() {
    g_pDeviceLink = nullptr;
    m_link->ClosePort();
    m_view.reset();
    QCoreApplication::processEvents();
}

// Frame layout: a fixed lead byte, the code, one length byte, the payload, then 0x00 and a fixed
// end byte. The length is cast to a single byte, so a payload longer than 255 bytes would carry a
// wrapped length.
void CConsoleOnLine::Respond(uint8_t code, const Bytes& payload) {
    Bytes frame;
    frame.reserve(payload.size() + 5);
    frame.push_back(0x24);
    frame.push_back(code);
    frame.push_back(static_cast<uint8_t>(payload.size()));
    for (uint8_t b : payload) {
        frame.push_back(b);
    }
    frame.push_back(0x00);
    frame.push_back(0x2a);
    m_pty.Write(frame);
}

// Sends command 0xa1 and expects the very next frame read from the pty to be its filler frame. Any
// frame the console had already queued would come first and make the check fail.
bool CConsoleOnLine::NothingSent() {
    m_link->SendCommand(0xa1);
    return NextFrame() == FillerFrame(0xa1);
}

// A fixed 14-byte frame that varies only in the code byte.
Bytes FillerFrame(uint8_t code) {
    return {0x24, code, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2d, 0x2a};
}

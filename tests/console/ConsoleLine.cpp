/*
 * Wires a console view to a real serial link on a pseudo-terminal the way the main window does.
 * CLineOwner feeds each received byte to its response receiver and defers frame handling through a
 * bridge post. CConsoleOnLine builds the link, owner and view, publishes the link globally and
 * fakes the connect reply. Tests must check IsReady, because a failed open or window exposure
 * returns early.
 */
#include "tests/console/ConsoleLine.h"

#include <QTest>

// The last done() after the timeout lets a result that arrives during the final slice still count.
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

// The receiver's frame callback posts OnPortFrame through m_bridge instead of calling it inside
// the receiver's own call; m_bridge is declared first, so it exists before m_receiver.
CLineOwner::CLineOwner(CResponseHandler* pHandler)
    : m_receiver(pHandler, [this] { m_bridge.Post([this] { m_receiver.OnPortFrame(); }); }) {}

void CLineOwner::PostToOwner(std::function<void()> fn) {
    m_bridge.Post(std::move(fn));
}

void CLineOwner::OnPortMessage(unsigned msg, unsigned wParam, unsigned /*lParam*/) {
    if (msg == WM_PORT_RXCHAR) {
        m_receiver.OnPortRxChar(static_cast<uint8_t>(wParam));
    }
}

void CLineOwner::OnPortError(const PortError& error) {
    m_portErrors.push_back(FormatPortError(error));
}

// m_ports is declared before m_pty, so the folder exists when the pty links its slave as
// com<nPort>.
CConsoleOnLine::CConsoleOnLine(int nPort) : m_pty(m_ports.path, nPort) {
    m_pty.SetIdle([] { QCoreApplication::processEvents(); });
    TestApp();
    m_view = std::make_unique<CQuorixView>();
    m_owner = std::make_unique<CLineOwner>(m_view.get());
    m_link = std::make_unique<CDeviceLink>(m_owner.get());
    if (!m_link->OpenPort(nPort, 9600)) {
        return;
    }
    // The global link is set only after the port opened; on failure it stays untouched.
    g_pDeviceLink = m_link.get();
    m_view->m_pReceiver = &m_owner->m_receiver;
    m_view->OnInitialUpdate();
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get())) {
        return;
    }
    // What the connect reply does to the console: enabled, memos filled.
    m_view->OnMemoReceived(Bytes(24, 0));
    m_bReady = true;
}

// The global is cleared before closing, so nothing reaches a closing link; the final processEvents
// drains posted work after the view is gone.
CConsoleOnLine::~CConsoleOnLine() {
    g_pDeviceLink = nullptr;
    m_link->ClosePort();
    m_view.reset();
    QCoreApplication::processEvents();
}

void CConsoleOnLine::Respond(uint8_t code, const Bytes& payload) {
    Bytes frame;
    // The frame has three header bytes (start, code, length) plus two trailer bytes (checksum
    // place, end), hence the payload size plus 5.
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

bool CConsoleOnLine::NothingSent() {
    // Connect goes out as A1. If an earlier frame were still unread, NextFrame would return that
    // frame instead, and the comparison would fail.
    m_link->SendCommand(CommandCode::Connect);
    return NextFrame() == FillerFrame(0xa1);
}

Bytes FillerFrame(uint8_t code) {
    return {0x24, code, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x2d, 0x2a};
}

#pragma once
// A console on a real line for the run and history tests: a pseudo-terminal whose slave is
// linked as comN in a temporary ports folder, a real CDeviceLink that opens it, and a
// response receiver that dispatches what the test writes to the view, the way the main
// window wires them. The test plays the instrument on the master side.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/QuorixView.h"
#include "platform/MessageBox.h"
#include "platform/UiBridge.h"
#include "protocol/DeviceLink.h"
#include "protocol/ResponseReceiver.h"
#include "serial/PortOwner.h"
#include "tests/support/PtyPair.h"
#include "tests/support/qt/QtTestSupport.h"

// Runs the event loop until done() holds or timeoutMs passes; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// Main-window stand-in: owner of the port, receiver of its bytes.
class CLineOwner : public CPortOwner {
public:
    explicit CLineOwner(CResponseHandler* pHandler);
    void PostToOwner(std::function<void()> fn) override;
    void OnPortMessage(unsigned msg, unsigned wParam, unsigned lParam) override;
    void OnPortError(const PortError& error) override;

    CUiBridge m_bridge;
    CResponseReceiver m_receiver;
    std::vector<std::string> m_portErrors;
};

// A connected console (the connect reply has enabled it) on com<port>.
class CConsoleOnLine {
public:
    explicit CConsoleOnLine(int nPort = 41);
    ~CConsoleOnLine();

    bool IsReady() const { return m_bReady; }
    // Writes a response frame: 0x24, code, n, payload, checksum place, 0x2A.
    void Respond(uint8_t code, const Bytes& payload);
    // Writes raw bytes as they are.
    void WriteRaw(const Bytes& bytes) { m_pty.Write(bytes); }
    // The next 14-byte command frame the program wrote.
    Bytes NextFrame(int timeoutMs = 5000) {
        return m_pty.Read(14, std::chrono::milliseconds(timeoutMs));
    }
    // True when no frame was written before this call: a marker command sent now must be the
    // next frame on the line (the link writes in order).
    bool NothingSent();

    PortsDir m_ports;
    PtyPair m_pty;
    std::unique_ptr<CQuorixView> m_view;
    std::unique_ptr<CLineOwner> m_owner;
    std::unique_ptr<CDeviceLink> m_link;

private:
    bool m_bReady = false;
};

// A command frame without data, as the program writes it.
Bytes FillerFrame(uint8_t code);

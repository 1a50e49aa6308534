#pragma once
// CSession: one conversation with the instrument for one command of quorix-cli. Every
// request waits for the response codes that complete it, with a time-out; a wait that ends
// otherwise becomes the error a script sees (no answer, port gone, interrupted).

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "cli/ExitCodes.h"
#include "cli/RequestEngine.h"
#include "protocol/Measurement.h"

struct Timeouts {
    std::chrono::milliseconds request{5000};  // each request
    std::chrono::milliseconds run{120000};    // a whole measurement or power-on run
};

class CSession {
public:
    CSession(CRequestEngine& engine, Timeouts timeouts, std::string portName);

    CRequestEngine& Engine() { return m_engine; }
    CDeviceLink& Link() { return m_engine.Link(); }
    const Timeouts& Limits() const { return m_timeouts; }

    // Sends a command (through send) and waits up to timeout for one of codes. what names
    // the answer in the message ("the connect acknowledgement").
    CliError Request(const std::function<void()>& send, std::initializer_list<ResponseCode> codes,
                     const std::string& what, Response* pOut, std::chrono::milliseconds timeout);
    CliError Request(const std::function<void()>& send, std::initializer_list<ResponseCode> codes,
                     const std::string& what, Response* pOut = nullptr) {
        return Request(send, codes, what, pOut, m_timeouts.request);
    }

    // The error of a wait that ended without the answer.
    CliError WaitError(WaitResult result, const std::string& what,
                       std::chrono::milliseconds timeout) const;

    // Connect (answered with the memo texts).
    CliError Connect(MemoTexts* pMemos = nullptr);
    bool IsConnected() const { return m_bConnected; }
    // Disconnect when connected. The command's data are complete by then: an unanswered
    // disconnect is kept as a deferred error (TakeDeferredError), so that the data are still
    // printed before the command fails.
    void Disconnect();
    CliError TakeDeferredError() { return std::exchange(m_deferred, CliError{}); }
    // After an interruption or a failure: disconnect without waiting long and without being
    // stopped by a further signal; errors are not reported.
    void DisconnectQuietly();

private:
    CRequestEngine& m_engine;
    Timeouts m_timeouts;
    std::string m_portName;
    bool m_bConnected = false;
    CliError m_deferred;
};

// Seconds as "5 s" or "0.5 s" for messages.
std::string SecondsText(std::chrono::milliseconds duration);

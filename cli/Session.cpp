/*
 * Builds one command's requests on the engine. Each request drops stale answers, sends through the
 * link and waits with Await. WaitError turns a wait that ends without an answer into the CliError.
 * m_bConnected ensures a disconnect is sent at most once: Disconnect keeps its failure for
 * TakeDeferredError, while DisconnectQuietly waits briefly and discards the result.
 */
#include "cli/Session.h"

#include <signal.h>

#include <algorithm>

std::string SecondsText(std::chrono::milliseconds duration) {
    const long long ms = duration.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 pads the fraction to three digits before trailing zeros go. For example,
        // 1500 ms gives "1.5 s", 5 ms gives "0.005 s" and 5000 ms gives "5 s".
        std::string frac = std::to_string(1000 + ms % 1000).substr(1);
        while (frac.back() == '0') {
            frac.pop_back();
        }
        text += "." + frac;
    }
    return text + " s";
}

CSession::CSession(CRequestEngine& engine, Timeouts timeouts, std::string portName)
    : m_engine(engine), m_timeouts(timeouts), m_portName(std::move(portName)) {}

CliError CSession::WaitError(WaitResult result, const std::string& what,
                             std::chrono::milliseconds timeout) const {
    switch (result) {
        case WaitResult::Answered:
            return {};
        case WaitResult::TimedOut:
            return {kExitNoAnswer, "no answer from the instrument on " + m_portName + " within " +
                                       SecondsText(timeout) + " (waiting for " + what +
                                       "): is it switched on, connected and set to the same "
                                       "baud rate?"};
        case WaitResult::PortGone:
            return {kExitPort, m_portName + " went away while waiting for " + what +
                                   " (cable pulled or adapter unplugged?)"};
        case WaitResult::Interrupted:
            // SIGTERM becomes 128+SIGTERM, the shell's code for death by that signal. Any other
            // signal is kExitInterrupted.
            if (m_engine.Signal() == SIGTERM) {
                return {128 + SIGTERM, "terminated"};
            }
            return {kExitInterrupted, "interrupted"};
    }
    return {};
}

CliError CSession::Request(const std::function<void()>& send,
                           std::initializer_list<ResponseCode> codes, const std::string& what,
                           Response* pOut, std::chrono::milliseconds timeout) {
    // Dropping first keeps an answer left from an earlier request from satisfying this one.
    m_engine.DropResponses();
    send();
    return WaitError(m_engine.Await(codes, timeout, pOut), what, timeout);
}

CliError CSession::Connect(MemoTexts* pMemos) {
    Response response;
    CliError error = Request([this] { Link().Connect(); }, {ResponseCode::ConnectAck},
                             "the connect acknowledgement", &response);
    if (error.code == kExitInterrupted || error.code == 128 + SIGTERM) {
        // The instrument may have taken the connect before the signal: leave it cleanly.
        m_bConnected = true;
        DisconnectQuietly();
    }
    if (error.code != kExitOk) {
        return error;
    }
    m_bConnected = true;
    Link().SetConnected(true);
    if (pMemos != nullptr) {
        // When the memos do not decode, *pMemos is left as it was.
        if (const auto memos = DecodeConnectMemos(response.payload)) {
            *pMemos = *memos;
        }
    }
    return {};
}

void CSession::Disconnect() {
    if (!m_bConnected) {
        return;
    }
    // Cleared before sending, so a later DisconnectQuietly does not send a second disconnect.
    // m_deferred ends up empty on success.
    m_bConnected = false;
    m_deferred = Request([this] { Link().Disconnect(); }, {ResponseCode::Disconnected},
                         "the disconnect acknowledgement");
}

void CSession::DisconnectQuietly() {
    if (!m_bConnected) {
        return;
    }
    // The wait is capped at 2 s: a 5000 ms request limit waits 2000 ms, a 1000 ms limit waits 1000
    // ms. The result is discarded.
    m_bConnected = false;
    m_engine.DropResponses();
    Link().Disconnect();
    // Long enough for the instrument's answer on a live line; a second Ctrl+C ends it.
    m_engine.Await({ResponseCode::Disconnected},
                   std::min(m_timeouts.request, std::chrono::milliseconds(2000)), nullptr);
}

#pragma once
// CRequestEngine: the synchronous side of the line for quorix-cli. It is the serial driver's
// owner on the program's one thread: the driver's calls are queued and run while the engine
// waits, the received bytes go through the response receiver, and every dispatched frame
// becomes a Response in arrival order. A request is a command frame followed by a wait for
// the response codes that complete it, with a time-out. A signal (through a signalfd) ends
// any wait at once. It also drives the download of the instrument's memory (Run), as its
// link.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "protocol/Codes.h"
#include "protocol/DeviceLink.h"
#include "protocol/MemoryDownload.h"
#include "protocol/ResponseHandler.h"
#include "protocol/ResponseReceiver.h"
#include "serial/PortOwner.h"

struct Response {
    ResponseCode code{};
    std::vector<uint8_t> payload;
};

enum class WaitResult { Answered, TimedOut, PortGone, Interrupted };

class CRequestEngine final : public CPortOwner,
                             private CResponseHandler,
                             private CMemoryDownload::Link {
public:
    using Clock = std::chrono::steady_clock;

    // signalFd: a signalfd whose signals end every wait (-1: none).
    explicit CRequestEngine(int signalFd = -1);
    ~CRequestEngine() override;
    CRequestEngine(const CRequestEngine&) = delete;
    CRequestEngine& operator=(const CRequestEngine&) = delete;

    CDeviceLink& Link() { return m_link; }

    // Opens port nPort through the port map and starts the driver. False when the device
    // cannot be opened or a set-up step failed; the driver's own report is in PortErrors.
    bool Open(int nPort, int nBaud);
    // Writes what is queued (bounded by timeout) and closes the port.
    void Close(std::chrono::milliseconds timeout);
    const std::vector<std::string>& PortErrors() const { return m_portErrors; }

    // Waits for the next response until deadline. Responses that arrived earlier come first,
    // then a lost port; a signal ends the wait at once.
    WaitResult Next(Clock::time_point deadline, Response* pOut);
    // Waits for a response with one of codes; responses with other codes are dropped.
    WaitResult Await(std::initializer_list<ResponseCode> codes, std::chrono::milliseconds timeout,
                     Response* pOut);
    // Forgets the responses not taken yet (stale answers before a new request).
    void DropResponses() { m_responses.clear(); }

    // The signal that ended a wait (0: none yet).
    int Signal() const { return m_nSignal; }
    bool IsPortGone() const { return m_bPortGone; }

    // The link a download sends through: each request drops the answers not taken yet.
    CMemoryDownload::Link& DownloadLink() { return *this; }
    // Runs a started download to its end: index entries and records go to it, its time-outs
    // fall due, a lost port ends it and a signal cancels it.
    void Run(CMemoryDownload& download);

    // CPortOwner
    void PostToOwner(std::function<void()> fn) override;
    void OnPortMessage(unsigned msg, unsigned wParam, unsigned lParam) override;
    void OnPortError(const PortError& error) override;

private:
    // Runs the queued calls; returns false when nothing was queued.
    bool RunQueued();
    void Add(ResponseCode code, std::span<const uint8_t> payload);
    void Add(ResponseCode code, uint8_t p0) { Add(code, std::span<const uint8_t>(&p0, 1)); }

    // CResponseHandler
    void OnConnectAck(std::span<const uint8_t> payload) override {
        Add(ResponseCode::ConnectAck, payload);
    }
    void OnParametersRead(std::span<const uint8_t> payload) override {
        Add(ResponseCode::ParametersRead, payload);
    }
    void OnHistoryIndexEntry(std::span<const uint8_t> payload) override {
        Add(ResponseCode::HistoryIndexEntry, payload);
    }
    void OnDisconnected() override { Add(ResponseCode::Disconnected, 1); }
    void OnHistoryCleared() override { Add(ResponseCode::HistoryCleared, 1); }
    void OnMemoSaved(MemoField field) override;
    void OnPrintDone() override { Add(ResponseCode::PrintDone, 1); }
    void OnHistoryUpload() override { Add(ResponseCode::RecordDeleted, 1); }
    void OnSaveDone() override { Add(ResponseCode::SaveDone, 1); }
    void OnHistoryRecord(std::span<const uint8_t> payload) override {
        Add(ResponseCode::HistoryRecord, payload);
    }
    void OnTitleScreen() override { Add(ResponseCode::TitleScreen, 1); }
    void OnPowerOff() override { Add(ResponseCode::PowerOff, 1); }
    void OnPowerRamp(uint8_t p0) override { Add(ResponseCode::PowerRamp, p0); }
    void OnTestPreparing(uint8_t p0) override { Add(ResponseCode::TestPreparing, p0); }
    void OnTestProgress(std::span<const uint8_t> payload, int) override {
        Add(ResponseCode::TestProgress, payload);
    }
    void OnTestResult(std::span<const uint8_t> payload) override {
        Add(ResponseCode::TestResult, payload);
    }
    void OnPowerError(uint8_t p0) override { Add(ResponseCode::PowerError, p0); }
    void OnPowerOutput() override { Add(ResponseCode::PowerOutput, 1); }

    // CMemoryDownload::Link
    bool IsLineUp() const override { return m_link.IsPortOpen() && !m_bPortGone; }
    uint64_t BytesReceived() const override { return m_receiver.BytesReceived(); }
    void RequestIndex() override;
    void RequestRecord(uint8_t number) override;

    int m_hWake = -1;  // eventfd: calls are queued
    int m_hSignal = -1;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_calls;

    CResponseReceiver m_receiver;
    std::deque<Response> m_responses;
    std::vector<std::string> m_portErrors;
    bool m_bPortGone = false;
    bool m_bReportErrors = true;
    int m_nSignal = 0;
    // Last member: the driver is stopped before anything it may call goes away.
    CDeviceLink m_link;
};

#include "protocol/ResponseReceiver.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <utility>

#include "protocol/Codes.h"
#include "serial/Log.h"

namespace {

constexpr uint8_t kStartByte = 0x24;
constexpr uint8_t kEndByte = 0x2A;

using Payload = std::span<const uint8_t>;

// Diagnostics: every frame received, and every byte or frame dropped with the reason.
void LogRx(const char* what, Payload bytes, const std::string& reason = {}) {
    QUORIX_LOG(LogChannel::Frames, LogLevel::Debug, what + HexBytes(bytes) + reason);
}
using Action = void (*)(CResponseReceiver& rx, CResponseHandler& h, Payload payload);

struct DispatchEntry {
    ResponseCode code;
    uint8_t length;  // the payload length a frame of this code must carry
    Action action;
};

// Handlers without a payload parameter still receive frames of the given length; their
// payload is not looked at.
constexpr DispatchEntry kDispatchTable[] = {
    {ResponseCode::ConnectAck, 24,
     [](CResponseReceiver&, CResponseHandler& h, Payload p) { h.OnConnectAck(p); }},
    {ResponseCode::ParametersRead, 9,
     [](CResponseReceiver&, CResponseHandler& h, Payload p) { h.OnParametersRead(p); }},
    {ResponseCode::HistoryIndexEntry, 8,
     [](CResponseReceiver&, CResponseHandler& h, Payload p) { h.OnHistoryIndexEntry(p); }},
    {ResponseCode::Disconnected, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload) { h.OnDisconnected(); }},
    {ResponseCode::HistoryCleared, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload) { h.OnHistoryCleared(); }},
    {ResponseCode::DeviceNumberSaved, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload) {
         h.OnMemoSaved(MemoField::DeviceNumber);
     }},
    {ResponseCode::PrintDone, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload) { h.OnPrintDone(); }},
    {ResponseCode::RecordDeleted, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload) { h.OnHistoryUpload(); }},
    {ResponseCode::TesterSaved, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload) { h.OnMemoSaved(MemoField::Tester); }},
    {ResponseCode::SaveDone, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload) { h.OnSaveDone(); }},
    {ResponseCode::HistoryRecord, 61,
     [](CResponseReceiver&, CResponseHandler& h, Payload p) { h.OnHistoryRecord(p); }},
    {ResponseCode::LocationSaved, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload) { h.OnMemoSaved(MemoField::Location); }},
    {ResponseCode::TitleScreen, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload) { h.OnTitleScreen(); }},
    {ResponseCode::PowerOff, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload) { h.OnPowerOff(); }},
    {ResponseCode::PowerRamp, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload p) { h.OnPowerRamp(p[0]); }},
    {ResponseCode::TestPreparing, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload p) { h.OnTestPreparing(p[0]); }},
    {ResponseCode::TestProgress, 12,
     [](CResponseReceiver& rx, CResponseHandler& h, Payload p) {
         h.OnTestProgress(p, rx.CountProgressFrame());
     }},
    {ResponseCode::TestResult, 22,
     [](CResponseReceiver& rx, CResponseHandler& h, Payload p) {
         h.OnTestResult(p);
         rx.ZeroProgressCount();
     }},
    {ResponseCode::PowerError, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload p) { h.OnPowerError(p[0]); }},
    {ResponseCode::PowerOutput, 1,
     [](CResponseReceiver&, CResponseHandler& h, Payload) { h.OnPowerOutput(); }},
};

}  // namespace

CResponseReceiver::CResponseReceiver(CResponseHandler* pHandler, std::function<void()> postFrame)
    : m_pHandler(pHandler), m_postFrame(std::move(postFrame)) {}

void CResponseReceiver::ResetRxBuffer() {
    m_rxBuffer.fill(0);
    m_nRxLength = 0;
}

void CResponseReceiver::OnPortRxChar(uint8_t b) {
    ++m_nBytesReceived;
    if (m_bFrameDone) {
        // Between frames only a start byte counts; anything else is dropped.
        if (b != kStartByte) {
            LogRx("dropped byte ", {&b, 1}, ": outside a frame");
            return;
        }
        m_bFrameDone = false;
        ResetRxBuffer();
    }
    // Room is always left: a frame that cannot fit is dropped at its length byte.
    assert(m_nRxLength < kBufferSize);
    m_rxBuffer[m_nRxLength++] = b;

    const size_t before = m_frames.size();
    Settle();
    PostCompleted(before);
}

void CResponseReceiver::PostCompleted(size_t nBefore) {
    // Posted once the receive state is consistent again, one call per completed frame.
    for (size_t i = nBefore; i < m_frames.size() && m_postFrame; ++i) {
        m_postFrame();
    }
}

void CResponseReceiver::Reset() {
    ResetRxBuffer();
    m_bFrameDone = true;
}

void CResponseReceiver::DropPartialFrame() {
    const size_t before = m_frames.size();
    while (!m_bFrameDone) {
        // Drop the torn frame's start byte and assemble again from the next start byte among
        // the stored bytes; what cannot complete now never will.
        const auto begin = m_rxBuffer.begin();
        const auto end = begin + m_nRxLength;
        const auto next = m_nRxLength > 1 ? std::find(begin + 1, end, kStartByte) : end;
        if (next == end) {
            Reset();
            break;
        }
        const auto last = std::copy(next, end, begin);
        std::fill(last, end, uint8_t{0});
        m_nRxLength = static_cast<int16_t>(last - begin);
        Settle();
    }
    PostCompleted(before);
}

void CResponseReceiver::Settle() {
    for (;;) {
        const int length = m_nRxLength;
        if (length < 3) {
            return;
        }
        const int n = m_rxBuffer[2];
        const int frameLength = n + 5;
        int resume = 1;  // where to look for the next start byte among the stored bytes
        if (n == 0 || frameLength > kBufferSize) {
            // Cannot complete: no payload, or longer than the buffer.
            LogRx("dropped frame ", RxBytes(), ": payload length 0 or beyond the buffer");
        } else if (length < frameLength) {
            return;  // still assembling
        } else if (m_rxBuffer[frameLength - 1] == kEndByte) {
            m_frames.emplace_back(m_rxBuffer.begin(), m_rxBuffer.begin() + frameLength);
            LogRx("read ", m_frames.back());
            m_bFrameDone = true;
            resume = frameLength;
        } else {
            LogRx("dropped frame ", RxBytes().first(size_t(frameLength)), ": no end byte 2a");
        }

        const auto begin = m_rxBuffer.begin();
        const auto next = std::find(begin + resume, begin + length, kStartByte);
        if (next == begin + length) {
            if (m_bFrameDone) {
                // Keep the completed frame; bytes stored behind it are dropped.
                if (resume < length) {
                    LogRx("dropped bytes ", RxBytes().subspan(size_t(resume)),
                          ": no start byte 24");
                }
                std::fill(begin + resume, begin + length, uint8_t{0});
                m_nRxLength = static_cast<int16_t>(resume);
            } else {
                // Nothing left to assemble: wait for the next start byte.
                ResetRxBuffer();
                m_bFrameDone = true;
            }
            return;
        }
        // Assemble again from that start byte.
        const auto end = std::copy(next, begin + length, begin);
        std::fill(end, begin + length, uint8_t{0});
        m_nRxLength = static_cast<int16_t>(end - begin);
        m_bFrameDone = false;
    }
}

void CResponseReceiver::OnPortFrame() {
    // One frame at a time, taken off the queue before its handler runs: a handler that runs a
    // nested event loop may call OnPortFrame again, which continues with the next frame.
    while (!m_frames.empty()) {
        const std::vector<uint8_t> frame = std::move(m_frames.front());
        m_frames.pop_front();
        Dispatch(frame);
    }
}

void CResponseReceiver::Dispatch(const std::vector<uint8_t>& frame) {
    const auto code = static_cast<ResponseCode>(frame[1]);
    const uint8_t length = frame[2];
    for (const DispatchEntry& entry : kDispatchTable) {
        if (entry.code == code) {
            if (entry.length == length && m_pHandler != nullptr) {
                entry.action(*this, *m_pHandler, Payload(frame.data() + 3, length));
            } else if (entry.length != length) {
                LogRx("dropped frame ", frame, ": wrong payload length for its code");
            }
            return;
        }
    }
    // Codes outside the table are dropped without a message to the operator.
    LogRx("dropped frame ", frame, ": unknown response code");
}

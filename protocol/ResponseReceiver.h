#pragma once
// Assembles response frames from the received bytes, one byte at a time, and dispatches each
// complete frame by its code and payload length to a CResponseHandler.
//
// Frame: 0x24, code, n, n payload bytes, one unexamined byte, 0x2A (n + 5 bytes).
//
// A frame that cannot complete (n = 0, n + 5 beyond the buffer, or no 0x2A at offset n + 4)
// is dropped, and assembly starts again at the next 0x24 after its start, including one
// already stored among the dropped bytes: a lost or corrupted byte costs only the frames it
// touched. A frame still in the making when the line falls quiet (DropPartialFrame) is torn
// and dropped the same way, so that it never holds back the whole frames behind it.
// Completed frames are queued as copies, so a frame is never lost or changed by the
// bytes that follow it before it is dispatched, and each handler reads its own copy.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "protocol/ResponseHandler.h"

class CResponseReceiver {
public:
    // postFrame queues a later call of OnPortFrame on the receiving thread; it is called once
    // for every completed frame.
    CResponseReceiver(CResponseHandler* pHandler, std::function<void()> postFrame);

    // The per-byte receive step.
    void OnPortRxChar(uint8_t b);
    // Dispatches the frames completed so far, each exactly once, in arrival order.
    void OnPortFrame();
    void ResetRxBuffer();
    // The line has been quiet for a gap: the frame being assembled will not complete. It is
    // dropped, and whole frames among its stored bytes are completed.
    void DropPartialFrame();
    // Forgets every byte of a frame in the making (the port opened, closed or went away).
    // Frames already completed are still dispatched.
    void Reset();

    // Bytes of the frame being assembled (or of the last completed one while waiting).
    int RxLength() const { return m_nRxLength; }
    std::span<const uint8_t> RxBytes() const { return {m_rxBuffer.data(), size_t(m_nRxLength)}; }
    // True from a completed frame until the next 0x24 (and at start).
    bool IsFrameDone() const { return m_bFrameDone; }
    // Completed frames not dispatched yet.
    size_t PendingFrames() const { return m_frames.size(); }
    // Every byte received so far, whether or not it made a frame: a wait that saw bytes but
    // no frame saw an answer damaged on the line.
    uint64_t BytesReceived() const { return m_nBytesReceived; }

    static constexpr int kBufferSize = 256;

    // The receiver owns the count of progress frames since the last result or run start.
    // Counts one more progress frame and returns the new count.
    int CountProgressFrame() { return ++m_nProgressCount; }
    int ProgressCount() const { return m_nProgressCount; }
    // A result ends the count; the console's start button zeroes it too.
    void ZeroProgressCount() { m_nProgressCount = 0; }

private:
    // Examines the bytes stored so far: queues a completed frame, or drops a frame that
    // cannot complete, and moves a later 0x24 among the stored bytes to the front.
    void Settle();
    // Posts one frame call for each frame completed since there were nBefore.
    void PostCompleted(size_t nBefore);
    void Dispatch(const std::vector<uint8_t>& frame);

    CResponseHandler* m_pHandler;
    std::function<void()> m_postFrame;

    bool m_bFrameDone = true;
    std::array<uint8_t, kBufferSize> m_rxBuffer{};
    int16_t m_nRxLength = 0;

    // Completed frames (whole frames, start to end byte) waiting for OnPortFrame.
    std::deque<std::vector<uint8_t>> m_frames;

    int m_nProgressCount = 0;
    uint64_t m_nBytesReceived = 0;
};

#pragma once
// Assembles response frames from the received bytes, one byte at a time, and dispatches each
// complete frame by its code and payload length to a CResponseHandler.
//
// Frame: 0x24, code, n, n payload bytes, one unexamined byte, 0x2A (n + 5 bytes).

#include <cstdint>
#include <functional>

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

    // Progress frames since the last result or run start; the start button zeroes it.
    int m_nProgressCount = 0;
};

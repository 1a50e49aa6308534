#pragma once
// The receiving end of the serial driver: the window (or test harness) that gets the port's
// messages. The driver never depends on a GUI toolkit; the owner decides how a call crosses
// into its own thread.

#include <cstdint>
#include <functional>
#include <string>

#include "serial/PortError.h"

// The port messages the driver sends, numbered as the instrument software always numbered
// them. A tty reports no line states (break, CTS, ring), so there are no messages for them.
constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_PORT_RXCHAR = WM_USER + 7;  // 0x407, wParam = the received byte
// The device went away (adapter unplugged, far end closed). The driver has already closed
// the port and ended its monitor thread; wParam = 0.
constexpr unsigned WM_PORT_GONE = WM_USER + 9;  // 0x409
// The line has been quiet for a gap (well beyond a byte time at the line's rate) since the
// last byte received: a frame still in the making will not complete. wParam = 0.
constexpr unsigned WM_PORT_IDLE = WM_USER + 10;  // 0x40a

class CPortOwner {
public:
    virtual ~CPortOwner() = default;

    // Queues fn to run later on the owner's thread and returns at once. Called from the
    // monitor thread; must never wait for the owner's thread.
    virtual void PostToOwner(std::function<void()> fn) = 0;

    // One port message, delivered on the owner's thread; lParam is the port number.
    virtual void OnPortMessage(unsigned msg, unsigned wParam, unsigned lParam) = 0;

    // A failed system call of the driver, on the owner's thread. The window shows it to the
    // operator modally (FormatPortError's text in the "Application Error" box); the monitor
    // thread waits until this returns.
    virtual void OnPortError(const PortError& error) = 0;
};

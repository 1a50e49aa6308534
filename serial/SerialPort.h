#pragma once
// CSerialPort: one serial port, a monitor thread that waits on the port with poll(), hands
// every received byte to the owner and writes the blocks handed to Send.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "serial/PortOwner.h"

class CSerialPort {
public:
    CSerialPort();
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens and configures port portnr (resolved through the port map) as raw 8N1-style
    // line at baud. Returns the new open flag: false when the device cannot be opened.
    // A later set-up step that fails is shown to the operator and the port still counts
    // as open.
    bool Initialise(CPortOwner* pPortOwner, int portnr, int baud = 9600, char parity = 'N',
                    int databits = 8, int stopbits = 1, uint32_t dwCommEvents = EV_RXCHAR | EV_CTS,
                    uint32_t nBufferSize = 512);
    bool StartMonitor();
    bool ResumeMonitor();
    bool SuspendMonitor();
    // Asks the monitor thread to end and marks the port closed; returns at once.
    void Close();
    bool IsOpen() const;

    // Queues a block (at most the send buffer size) for the monitor thread to write, after
    // every block queued before it. Returns at once.
    void Send(const uint8_t* data, size_t length);
    // Waits until every block queued so far has been written, the port has closed, or
    // timeout has passed. True when nothing is left to write.
    bool WaitUntilSent(std::chrono::milliseconds timeout);

    unsigned GetPortNumber() const;
};

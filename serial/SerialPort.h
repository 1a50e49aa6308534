#pragma once
// CSerialPort: one serial port, a monitor thread that waits on the port with poll(), hands
// every received byte to the owner and writes the blocks handed to Send.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "serial/PortOwner.h"

// Threads: every public call belongs to the owner's thread (the one that runs the calls the
// owner's PostToOwner queues), except IsOpen, which any thread may call. The monitor thread
// reaches the owner only through PostToOwner: port messages and error boxes are delivered on
// the owner's thread.
class CSerialPort {
public:
    CSerialPort();
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens and configures port portnr (resolved through the port map) as a raw line with
    // the given framing at baud, for this program alone. Returns the new open flag: false
    // when the device cannot be opened, is in use by another program, or a set-up step
    // fails (that one is shown to the operator); the port is then closed.
    bool Initialise(CPortOwner* pPortOwner, int portnr, int baud = 9600, char parity = 'N',
                    int databits = 8, int stopbits = 1, uint32_t nBufferSize = 512);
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
    // Why the last Initialise failed: the errno of the failed step, 0 after a success.
    int GetOpenError() const;
    // The last Initialise failed because another program holds the port.
    bool IsInUseElsewhere() const;
    // The device behind the last port number opened, links resolved.
    const std::string& GetDevicePath() const;

private:
    // State shared by the owner's thread, the monitor thread and the calls posted to the
    // owner. Posted calls hold it by shared_ptr, so they stay harmless after the driver has
    // been reinitialised (a new one is made) or destroyed (its owner is cleared).
    struct Shared;

    void StopMonitor();
    void CloseDescriptors();
    void MonitorThread(std::shared_ptr<Shared> pShared, int hComm);
    // Returns false when the device has gone away.
    bool ReceivePending(const std::shared_ptr<Shared>& pShared, int hComm, size_t& nTotal);
    bool WritePending(const std::shared_ptr<Shared>& pShared, int hComm, bool& bOutputBlocked);
    void DeviceGone(const std::shared_ptr<Shared>& pShared, int hComm);
    // Queues a port message behind the bytes received so far and has it delivered.
    static void QueueEvent(const std::shared_ptr<Shared>& pShared, unsigned msg, unsigned wParam);
    void ReportError(const std::shared_ptr<Shared>& pShared, const char* szCall, int nError);
    static void PostDrain(const std::shared_ptr<Shared>& pShared);
    static void Drain(const std::shared_ptr<Shared>& pShared);

    std::thread m_monitorThread;
    std::shared_ptr<Shared> m_pShared;
    int m_hComm = -1;       // the tty; while the monitor thread runs, only it touches it
    int m_hStopEvent = -1;  // eventfd: asks the monitor thread to end
    int m_hSendEvent = -1;  // eventfd: blocks are waiting, or the suspension changed
    std::atomic<bool> m_bOpen{false};
    unsigned m_nComPort = 0;
    uint32_t m_nSendBufferSize = 0;
    std::chrono::milliseconds m_gap{100};  // quiet time that tears a frame in the making
    int m_nOpenError = 0;
    std::string m_strDevice;
};

#pragma once
// CDeviceLink: the one object through which the program talks to the instrument. It owns
// the serial driver, opens and closes the port, remembers whether the instrument has
// acknowledged a connection and sends one frame per command. It never waits for answers.

#include <array>
#include <chrono>
#include <cstdint>

#include "protocol/CommandFrame.h"
#include "serial/SerialPort.h"

using MemoCodes = std::array<uint8_t, 8>;

class CDeviceLink {
public:
    explicit CDeviceLink(CPortOwner* pOwner);

    bool OpenPort(int nPort, int nBaud);
    bool IsPortOpen() const;
    void ClosePort();
    bool IsConnected() const;
    // Set by the main window when the instrument acknowledges a connection (0x1a).
    void SetConnected(bool bConnected);
    // Waits until the frames handed over so far are written (closing uses it).
    bool WaitUntilSent(std::chrono::milliseconds timeout);

    void SendCommand(uint8_t code);
    void Connect();         // 0xa1
    void Disconnect();      // 0xa2, then not connected
    void ReadParameters();  // 0xb1
    void StartTest(uint8_t item, uint8_t current, uint8_t mode, uint8_t frequency, uint8_t spacing,
                   int16_t a, int16_t b);           // 0xb2
    void InstrumentPrint();                         // 0xb3
    void InstrumentSave();                          // 0xb4
    void Back();                                    // 0xb5
    void PowerOff();                                // 0xb6
    void RequestHistoryIndex();                     // 0xc1
    void ClearHistory();                            // 0xc2
    void DeleteHistoryRecord(uint8_t number);       // 0xc3
    void ReadHistoryRecord(uint8_t number);         // 0xc4
    void SaveDeviceNumber(const MemoCodes& codes);  // 0xd2
    void SaveTester(const MemoCodes& codes);        // 0xd3
    void SaveLocation(const MemoCodes& codes);      // 0xd4

    CSerialPort m_port;
    CPortOwner* m_pOwner;
    bool m_bConnected = false;

private:
    // Builds the frame of one command and hands it to the driver; returns at once.
    void SendFrame(uint8_t code, const CommandPayload& payload);
};

// The program's single device link; created by the main window, never replaced.
extern CDeviceLink* g_pDeviceLink;

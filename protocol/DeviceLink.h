#pragma once
// CDeviceLink: the one object through which the program talks to the instrument. It owns
// the serial driver, opens and closes the port, remembers whether the instrument has
// acknowledged a connection and sends one frame per command. It never waits for answers.

#include <array>
#include <chrono>
#include <cstdint>

#include "protocol/Codes.h"
#include "protocol/CommandFrame.h"
#include "protocol/MemoCode.h"
#include "serial/SerialPort.h"

class CDeviceLink {
public:
    explicit CDeviceLink(CPortOwner* pOwner);

    bool OpenPort(int nPort, int nBaud);
    bool IsPortOpen() const;
    void ClosePort();
    bool IsConnected() const;
    // Set by the main window when the instrument acknowledges a connection.
    void SetConnected(bool bConnected);
    // Waits until the frames handed over so far are written (closing uses it).
    bool WaitUntilSent(std::chrono::milliseconds timeout);

    // A command without data (its payload is the filler).
    void SendCommand(CommandCode code);
    void Connect();
    void Disconnect();  // then not connected
    void ReadParameters();
    void StartTest(uint8_t item, uint8_t current, uint8_t mode, uint8_t frequency, uint8_t spacing,
                   int16_t a, int16_t b);
    void InstrumentPrint();
    void InstrumentSave();
    void Back();
    void PowerOff();
    void RequestHistoryIndex();
    void ClearHistory();
    void DeleteHistoryRecord(uint8_t number);
    void ReadHistoryRecord(uint8_t number);
    void SaveDeviceNumber(const MemoCodeBlock& codes);
    void SaveTester(const MemoCodeBlock& codes);
    void SaveLocation(const MemoCodeBlock& codes);

    CSerialPort m_port;
    CPortOwner* m_pOwner;
    bool m_bConnected = false;

private:
    // Builds the frame of one command and hands it to the driver; returns at once.
    void SendFrame(CommandCode code, const CommandPayload& payload);
};

// The program's single device link; created by the main window, never replaced.
extern CDeviceLink* g_pDeviceLink;

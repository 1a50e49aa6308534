#pragma once
// What the program does with each response of the instrument. The receiver calls one of
// these for every complete frame whose code and payload length match the dispatch table.
// Each payload is the handler's own copy, valid for the duration of the call.

#include <cstdint>
#include <span>

// Which memo field a save confirmation (0x2d, 0x3d, 0x4d) belongs to.
enum class MemoField { DeviceNumber, Tester, Location };

class CResponseHandler {
public:
    virtual ~CResponseHandler() = default;

    virtual void OnConnectAck(std::span<const uint8_t> payload) = 0;               // 0x1a, 24
    virtual void OnParametersRead(std::span<const uint8_t> payload) = 0;           // 0x1b, 9
    virtual void OnHistoryIndexEntry(std::span<const uint8_t> payload) = 0;        // 0x1c, 8
    virtual void OnDisconnected() = 0;                                             // 0x2a
    virtual void OnHistoryCleared() = 0;                                           // 0x2c
    virtual void OnMemoSaved(MemoField field) = 0;                                 // 0x2d 0x3d 0x4d
    virtual void OnPrintDone() = 0;                                                // 0x3b
    virtual void OnHistoryUpload() = 0;                                            // 0x3c
    virtual void OnSaveDone() = 0;                                                 // 0x4b
    virtual void OnHistoryRecord(std::span<const uint8_t> payload) = 0;            // 0x4c, 61
    virtual void OnTitleScreen() = 0;                                              // 0x5b
    virtual void OnPowerOff() = 0;                                                 // 0x6b
    virtual void OnPowerRamp(uint8_t p0) = 0;                                      // 0xab
    virtual void OnTestPreparing(uint8_t p0) = 0;                                  // 0xbb
    virtual void OnTestProgress(std::span<const uint8_t> payload, int count) = 0;  // 0xcb, 12
    virtual void OnTestResult(std::span<const uint8_t> payload) = 0;               // 0xdb, 22
    virtual void OnPowerError(uint8_t p0) = 0;                                     // 0xeb
    virtual void OnPowerOutput() = 0;                                              // 0xfb
};

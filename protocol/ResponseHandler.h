#pragma once
// What the program does with each response of the instrument (one handler per ResponseCode,
// the memo confirmations sharing one). The receiver calls one of these for every complete
// frame whose code and payload length match the dispatch table. Each payload is the
// handler's own copy, valid for the duration of the call.

#include <cstdint>
#include <span>

// Which memo field a save confirmation belongs to.
enum class MemoField { DeviceNumber, Tester, Location };

class CResponseHandler {
public:
    virtual ~CResponseHandler() = default;

    virtual void OnConnectAck(std::span<const uint8_t> payload) = 0;
    virtual void OnParametersRead(std::span<const uint8_t> payload) = 0;
    virtual void OnHistoryIndexEntry(std::span<const uint8_t> payload) = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnHistoryCleared() = 0;
    virtual void OnMemoSaved(MemoField field) = 0;
    virtual void OnPrintDone() = 0;
    virtual void OnHistoryUpload() = 0;
    virtual void OnSaveDone() = 0;
    virtual void OnHistoryRecord(std::span<const uint8_t> payload) = 0;
    virtual void OnTitleScreen() = 0;
    virtual void OnPowerOff() = 0;
    virtual void OnPowerRamp(uint8_t p0) = 0;
    virtual void OnTestPreparing(uint8_t p0) = 0;
    virtual void OnTestProgress(std::span<const uint8_t> payload, int count) = 0;
    virtual void OnTestResult(std::span<const uint8_t> payload) = 0;
    virtual void OnPowerError(uint8_t p0) = 0;
    virtual void OnPowerOutput() = 0;
};

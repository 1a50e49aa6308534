#pragma once
// A response handler that does nothing with any response: tests derive from it and override
// only the responses they look at.

#include <cstdint>
#include <span>

#include "protocol/ResponseHandler.h"

class CNullResponseHandler : public CResponseHandler {
public:
    void OnConnectAck(std::span<const uint8_t>) override {}
    void OnParametersRead(std::span<const uint8_t>) override {}
    void OnHistoryIndexEntry(std::span<const uint8_t>) override {}
    void OnDisconnected() override {}
    void OnHistoryCleared() override {}
    void OnMemoSaved(MemoField) override {}
    void OnPrintDone() override {}
    void OnHistoryUpload() override {}
    void OnSaveDone() override {}
    void OnHistoryRecord(std::span<const uint8_t>) override {}
    void OnTitleScreen() override {}
    void OnPowerOff() override {}
    void OnPowerRamp(uint8_t) override {}
    void OnTestPreparing(uint8_t) override {}
    void OnTestProgress(std::span<const uint8_t>, int) override {}
    void OnTestResult(std::span<const uint8_t>) override {}
    void OnPowerError(uint8_t) override {}
    void OnPowerOutput() override {}
};

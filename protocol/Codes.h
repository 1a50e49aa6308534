#pragma once
// The codes of the wire protocol by name: the command codes the program sends and the
// response codes the instrument answers with. Most responses carry their command's code with
// the two hexadecimal digits swapped; the start-test command is answered by a family of its
// own. Codes on the wire outside these lists stay valid values (the underlying type is fixed).

#include <cstdint>

enum class CommandCode : uint8_t {
    Connect = 0xa1,
    Disconnect = 0xa2,
    ReadParameters = 0xb1,
    StartTest = 0xb2,
    InstrumentPrint = 0xb3,
    InstrumentSave = 0xb4,
    Back = 0xb5,
    PowerOff = 0xb6,
    RequestHistoryIndex = 0xc1,
    ClearHistory = 0xc2,
    DeleteHistoryRecord = 0xc3,
    ReadHistoryRecord = 0xc4,
    SaveDeviceNumber = 0xd2,
    SaveTester = 0xd3,
    SaveLocation = 0xd4,
};

enum class ResponseCode : uint8_t {
    ConnectAck = 0x1a,
    ParametersRead = 0x1b,
    HistoryIndexEntry = 0x1c,
    Disconnected = 0x2a,
    HistoryCleared = 0x2c,
    DeviceNumberSaved = 0x2d,
    PrintDone = 0x3b,
    RecordDeleted = 0x3c,  // handled by OnHistoryUpload: the index is asked for again
    TesterSaved = 0x3d,
    SaveDone = 0x4b,
    HistoryRecord = 0x4c,
    LocationSaved = 0x4d,
    TitleScreen = 0x5b,
    PowerOff = 0x6b,
    // The start-test command's family.
    PowerRamp = 0xab,
    TestPreparing = 0xbb,
    TestProgress = 0xcb,
    TestResult = 0xdb,
    PowerError = 0xeb,
    PowerOutput = 0xfb,
};

constexpr uint8_t Byte(CommandCode code) {
    return static_cast<uint8_t>(code);
}
constexpr uint8_t Byte(ResponseCode code) {
    return static_cast<uint8_t>(code);
}

#pragma once
// The simulator's own names for the codes on the wire, written apart from the program's so
// that a wrong code there shows up against this far end instead of hiding behind it.

#include <cstdint>

namespace sim {

// Commands the instrument takes.
enum class CommandCode : uint8_t {
    Connect = 0xa1,
    Disconnect = 0xa2,
    ReadParameters = 0xb1,
    StartTest = 0xb2,
    Print = 0xb3,
    Save = 0xb4,
    Back = 0xb5,
    PowerOff = 0xb6,
    ReadIndex = 0xc1,
    ClearRecords = 0xc2,
    DeleteRecord = 0xc3,
    ReadRecord = 0xc4,
    SaveDeviceNumber = 0xd2,
    SaveTester = 0xd3,
    SaveLocation = 0xd4,
};

// Responses the instrument sends.
enum class ResponseCode : uint8_t {
    Connected = 0x1a,
    Parameters = 0x1b,
    IndexEntry = 0x1c,
    Disconnected = 0x2a,
    RecordsCleared = 0x2c,
    DeviceNumberSaved = 0x2d,
    Printed = 0x3b,
    RecordDeleted = 0x3c,
    TesterSaved = 0x3d,
    Saved = 0x4b,
    Record = 0x4c,
    LocationSaved = 0x4d,
    TitleScreen = 0x5b,
    PowerOff = 0x6b,
    PowerRamp = 0xab,
    Preparing = 0xbb,
    Progress = 0xcb,
    Result = 0xdb,
    PowerError = 0xeb,
    PowerOutput = 0xfb,
};

}  // namespace sim

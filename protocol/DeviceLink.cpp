/*
 * Wraps the serial port and a connection flag behind one method per instrument command. Each
 * command method builds a frame from its code and a payload: the filler, a record number, memo
 * codes or the encoded parameter block. It then hands the frame through SendFrame to the port. The
 * flag changes only through SetConnected and Disconnect; Connect itself only sends.
 */
#include "protocol/DeviceLink.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "protocol/Measurement.h"
#include "serial/Log.h"
#include "serial/PortMap.h"

// Null until the main window assigns it.
CDeviceLink* g_pDeviceLink = nullptr;

namespace {

// Payload of the record commands: the record number, then zeros.
CommandPayload RecordPayload(uint8_t number) {
    // For example, record 7 gives 07 followed by eight zeros, so its checksum is 7.
    return {number, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Payload of the memo commands: the eight character codes, then a zero.
CommandPayload MemoPayload(const MemoCodeBlock& codes) {
    // Value-initialised, so any byte past the copied codes stays zero.
    CommandPayload payload{};
    for (size_t i = 0; i < codes.size(); ++i) {
        payload[i] = codes[i];
    }
    return payload;
}

}  // namespace

CDeviceLink::CDeviceLink(CPortOwner* pOwner) : m_pOwner(pOwner), m_bConnected(false) {}

bool CDeviceLink::OpenPort(int nPort, int nBaud) {
    // An open port is left as it is, whatever the rate asked for.
    if (m_port.IsOpen()) {
        return true;
    }
    const std::string port = PortName(nPort) + " (" + PortDevicePath(nPort) + ")";
    // Cleared first so that a failure which sets no errno is reported as "no such port" rather
    // than with a stale error.
    errno = 0;
    if (!m_port.Initialise(m_pOwner, nPort, nBaud, 'N', 8, 1, 512)) {
        const int err = errno;
        QUORIX_LOG(LogChannel::Serial, LogLevel::Debug,
                   "cannot open " + port + ": " + (err != 0 ? std::strerror(err) : "no such port"));
        return false;
    }
    QUORIX_LOG(LogChannel::Serial, LogLevel::Debug,
               "opened " + port + " at " + std::to_string(nBaud) + " bit/s");
    // Opening counts as successful only if the monitor also starts.
    return m_port.StartMonitor();
}

bool CDeviceLink::IsPortOpen() const {
    return m_port.IsOpen();
}

void CDeviceLink::ClosePort() {
    // Logged only when a port was open; Close is called either way.
    if (m_port.IsOpen()) {
        const int nPort = static_cast<int>(m_port.GetPortNumber());
        QUORIX_LOG(LogChannel::Serial, LogLevel::Debug,
                   "closed " + PortName(nPort) + " (" + PortDevicePath(nPort) + ")");
    }
    m_port.Close();
}

bool CDeviceLink::IsConnected() const {
    return m_bConnected;
}

void CDeviceLink::SetConnected(bool bConnected) {
    m_bConnected = bConnected;
}

bool CDeviceLink::WaitUntilSent(std::chrono::milliseconds timeout) {
    return m_port.WaitUntilSent(timeout);
}

void CDeviceLink::SendFrame(CommandCode code, const CommandPayload& payload) {
    // Byte turns the enum into its wire code; for example, ReadHistoryRecord becomes 0xc4.
    const CommandFrame frame = BuildCommandFrame(Byte(code), payload);
    m_port.Send(frame.data(), frame.size());
}

void CDeviceLink::SendCommand(CommandCode code) {
    SendFrame(code, kFillerPayload);
}

void CDeviceLink::Connect() {
    // The flag is left unchanged here; it becomes true only when SetConnected is called.
    SendCommand(CommandCode::Connect);
}

void CDeviceLink::Disconnect() {
    SendCommand(CommandCode::Disconnect);
    // Disconnected whether or not the instrument answers, and even when nothing was written.
    m_bConnected = false;
}

void CDeviceLink::ReadParameters() {
    SendCommand(CommandCode::ReadParameters);
}

void CDeviceLink::StartTest(uint8_t item, uint8_t current, uint8_t mode, uint8_t frequency,
                            uint8_t spacing, int16_t a, int16_t b) {
    // The run's parameters travel in the layout of the instrument's parameter block; every
    // byte goes as given, codes the instrument does not know included.
    const ParameterBlock block{static_cast<TestItem>(item),      static_cast<TestCurrent>(current),
                               static_cast<FrequencyMode>(mode), frequency,
                               static_cast<Spacing>(spacing),    static_cast<uint16_t>(a),
                               static_cast<uint16_t>(b)};
    // The signed distances are reinterpreted as unsigned 16-bit values and encoded high byte
    // first: a = 300 goes as 01 2C, and a = -1 as FF FF.
    SendFrame(CommandCode::StartTest, block.Encode());
}

void CDeviceLink::InstrumentPrint() {
    SendCommand(CommandCode::InstrumentPrint);
}

void CDeviceLink::InstrumentSave() {
    SendCommand(CommandCode::InstrumentSave);
}

void CDeviceLink::Back() {
    SendCommand(CommandCode::Back);
}

void CDeviceLink::PowerOff() {
    SendCommand(CommandCode::PowerOff);
}

void CDeviceLink::RequestHistoryIndex() {
    SendCommand(CommandCode::RequestHistoryIndex);
}

void CDeviceLink::ClearHistory() {
    SendCommand(CommandCode::ClearHistory);
}

void CDeviceLink::DeleteHistoryRecord(uint8_t number) {
    // Deleting and reading a record share this payload layout and differ only in their code.
    SendFrame(CommandCode::DeleteHistoryRecord, RecordPayload(number));
}

void CDeviceLink::ReadHistoryRecord(uint8_t number) {
    SendFrame(CommandCode::ReadHistoryRecord, RecordPayload(number));
}

void CDeviceLink::SaveDeviceNumber(const MemoCodeBlock& codes) {
    // Device number, tester and location use the same payload layout and differ only in their
    // command code.
    SendFrame(CommandCode::SaveDeviceNumber, MemoPayload(codes));
}

void CDeviceLink::SaveTester(const MemoCodeBlock& codes) {
    SendFrame(CommandCode::SaveTester, MemoPayload(codes));
}

void CDeviceLink::SaveLocation(const MemoCodeBlock& codes) {
    SendFrame(CommandCode::SaveLocation, MemoPayload(codes));
}

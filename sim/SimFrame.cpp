/*
 * Builds response frames and picks command frames out of received bytes. Feed hands each byte to
 * Step, which gathers a frame in m_buf from a start byte, rejects it at once on a length byte
 * other than 9 and checks sum and end byte at fourteen bytes. Every rejection goes through Resync,
 * which parses the buffered bytes after the start byte again.
 */
#include "sim/SimFrame.h"

#include <bit>

namespace sim {

uint8_t PayloadSum(std::span<const uint8_t> payload) {
    unsigned sum = 0;
    for (uint8_t b : payload) {
        sum += b;
    }
    // Only the low byte is kept: payload F0 20 sums to 0x110 and travels as 0x10.
    return static_cast<uint8_t>(sum & 0xFF);
}

Bytes BuildResponse(uint8_t code, std::span<const uint8_t> payload) {
    Bytes frame;
    frame.reserve(payload.size() + 5);
    frame.push_back(kStartByte);
    frame.push_back(code);
    frame.push_back(static_cast<uint8_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(PayloadSum(payload));
    frame.push_back(kEndByte);
    return frame;
}

void AppendFloat(Bytes& out, float value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        // Byte i carries bits 8i to 8i+7, so 1.0f, bits 0x3F800000, goes out as 00 00 80 3F.
        out.push_back(static_cast<uint8_t>((bits >> (8 * i)) & 0xFF));
    }
}

void CCommandParser::Feed(std::span<const uint8_t> bytes, std::vector<Command>& out) {
    for (uint8_t b : bytes) {
        Step(b, out);
    }
}

void CCommandParser::Step(uint8_t b, std::vector<Command>& out) {
    if (m_buf.empty() && b != kStartByte) {
        return;
    }
    m_buf.push_back(b);
    if (m_buf.size() == 3 && m_buf[2] != 9) {
        Resync(out);
        return;
    }
    if (m_buf.size() < kCommandFrameSize) {
        return;
    }
    const std::span<const uint8_t> payload(m_buf.data() + 3, 9);
    if (m_buf[13] != kEndByte || m_buf[12] != PayloadSum(payload)) {
        Resync(out);
        return;
    }
    Command cmd;
    cmd.code = m_buf[1];
    std::copy(payload.begin(), payload.end(), cmd.payload.begin());
    out.push_back(cmd);
    m_buf.clear();
}

void CCommandParser::Resync(std::vector<Command>& out) {
    ++m_nRejected;
    // Everything after the rejected start byte may hold the start of the next frame.
    const Bytes rest(m_buf.begin() + 1, m_buf.end());
    // m_buf must be empty before the copy is fed back, since Step appends to it and may recurse
    // into Resync again.
    m_buf.clear();
    for (uint8_t b : rest) {
        Step(b, out);
    }
}

}  // namespace sim

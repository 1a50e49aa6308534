#pragma once
// The simulator's own wire code: building response frames and picking command frames out of
// the received byte stream. It shares nothing with the program's frame code, so that a fault
// there cannot hide behind the same fault here.
//
// Command:  0x24, code, 9, nine payload bytes, 8-bit sum of the payload, 0x2A (14 bytes).
// Response: 0x24, code, n, n payload bytes, 8-bit sum of the payload, 0x2A (n + 5 bytes).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kStartByte = 0x24;
constexpr uint8_t kEndByte = 0x2A;
constexpr size_t kCommandFrameSize = 14;

struct Command {
    uint8_t code = 0;
    std::array<uint8_t, 9> payload{};
};

uint8_t PayloadSum(std::span<const uint8_t> payload);

Bytes BuildResponse(uint8_t code, std::span<const uint8_t> payload);

// Floats travel as IEEE-754 single precision, least significant byte first.
void AppendFloat(Bytes& out, float value);

// Picks whole, well-formed command frames out of a byte stream. Bytes before a start byte
// are skipped; a frame with a wrong length byte, checksum or end byte is ignored, as the
// instrument ignores it, and the search for the next frame resumes at the byte after its
// start byte, so a good frame that follows a damaged one is still found.
class CCommandParser {
public:
    void Feed(std::span<const uint8_t> bytes, std::vector<Command>& out);
    void Reset() { m_buf.clear(); }
    size_t RejectedFrames() const { return m_nRejected; }

private:
    void Step(uint8_t b, std::vector<Command>& out);
    void Resync(std::vector<Command>& out);

    Bytes m_buf;
    size_t m_nRejected = 0;
};

}  // namespace sim

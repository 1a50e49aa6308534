#pragma once
// The 14-byte command frame: 0x24, code, 9, nine payload bytes, 8-bit sum of the payload,
// 0x2A.

#include <array>
#include <cstdint>

using CommandPayload = std::array<uint8_t, 9>;
using CommandFrame = std::array<uint8_t, 14>;

// Payload of every command that carries no data (its checksum is 0x2D).
constexpr CommandPayload kFillerPayload = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

CommandFrame BuildCommandFrame(uint8_t code, const CommandPayload& payload);

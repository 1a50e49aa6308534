/*
 * The checksum adds only the payload bytes modulo 256; for example, the filler's 1 to 9 sum to 45,
 * which is 0x2D.
 */
#include "protocol/CommandFrame.h"

#include <cstddef>

CommandFrame BuildCommandFrame(uint8_t code, const CommandPayload& payload) {
    CommandFrame frame{};
    frame[0] = 0x24;
    frame[1] = code;
    frame[2] = static_cast<uint8_t>(payload.size());
    uint8_t sum = 0;
    for (size_t i = 0; i < payload.size(); ++i) {
        frame[3 + i] = payload[i];
        sum = static_cast<uint8_t>(sum + payload[i]);
    }
    frame[12] = sum;
    frame[13] = 0x2A;
    return frame;
}

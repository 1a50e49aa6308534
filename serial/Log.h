#pragma once
// Diagnostic log of the Qt-free libraries (serial driver, response receiver). They write
// through a sink that the program installs at start-up; the platform layer routes it to its
// logging categories. Without a sink nothing is logged and nothing is formatted.
//
//   QUORIX_LOG(LogChannel::Frames, LogLevel::Debug, "read " + HexBytes(frame));
//
// The text argument is evaluated only when the channel logs at that level.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class LogChannel { Serial, Frames };
enum class LogLevel { Debug, Info, Warning };

struct LogSink {
    // Both are called from any thread, the serial driver's monitor thread included.
    bool (*enabled)(LogChannel channel, LogLevel level);
    void (*write)(LogChannel channel, LogLevel level, const std::string& text);
};

// Installs the sink (a sink with null members, or none, logs nothing). Set it before any port
// opens: it is read without a lock from the driver's thread.
void SetLogSink(const LogSink& sink);
bool LogEnabled(LogChannel channel, LogLevel level);
void LogWrite(LogChannel channel, LogLevel level, const std::string& text);

// "24 a1 01 02": lower-case hexadecimal bytes separated by blanks.
std::string HexBytes(std::span<const uint8_t> bytes);

#define QUORIX_LOG(channel, level, text)          \
    do {                                          \
        if (LogEnabled((channel), (level))) {     \
            LogWrite((channel), (level), (text)); \
        }                                         \
    } while (false)

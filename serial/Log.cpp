/*
 * Holds the installed sink's two function pointers in atomics, so any thread, the monitor thread
 * included, can test and write log lines by loading one pointer and calling it when set.
 */
#include "serial/Log.h"

#include <atomic>

namespace {
std::atomic<bool (*)(LogChannel, LogLevel)> g_enabled{nullptr};
std::atomic<void (*)(LogChannel, LogLevel, const std::string&)> g_write{nullptr};
}  // namespace

void SetLogSink(const LogSink& sink) {
    // With either member missing nothing is logged.
    const bool complete = sink.enabled != nullptr && sink.write != nullptr;
    g_write = complete ? sink.write : nullptr;
    g_enabled = complete ? sink.enabled : nullptr;
}

bool LogEnabled(LogChannel channel, LogLevel level) {
    auto* enabled = g_enabled.load(std::memory_order_relaxed);
    return enabled != nullptr && enabled(channel, level);
}

void LogWrite(LogChannel channel, LogLevel level, const std::string& text) {
    if (auto* write = g_write.load(std::memory_order_relaxed); write != nullptr) {
        write(channel, level, text);
    }
}

std::string HexBytes(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const uint8_t b : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        // High nibble then low: 0xa1 gives 'a' then '1'; blanks go only between bytes, so an empty
        // span gives an empty string.
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0f];
    }
    return text;
}

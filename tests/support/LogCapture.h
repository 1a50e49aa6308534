#pragma once
// Collects what the Qt-free libraries log (serial/Log.h) while it exists: every channel at
// every level is on. Lines may come from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "serial/Log.h"

class CLogCapture {
public:
    struct Line {
        LogChannel channel;
        std::string text;
        bool operator==(const Line&) const = default;
    };

    CLogCapture() {
        Clear();
        SetLogSink({[](LogChannel, LogLevel) { return true; },
                    [](LogChannel channel, LogLevel, const std::string& text) {
                        std::lock_guard lock(Mutex());
                        Lines().push_back({channel, text});
                    }});
    }
    ~CLogCapture() { SetLogSink({}); }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    std::vector<Line> Take() {
        std::lock_guard lock(Mutex());
        std::vector<Line> lines;
        lines.swap(Lines());
        return lines;
    }
    void Clear() { Take(); }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Line>& Lines() {
        static std::vector<Line> lines;
        return lines;
    }
};

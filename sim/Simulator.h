#pragma once
// CSimulator: the instrument on a pseudo-terminal. It owns the pty master (and keeps one
// slave descriptor open, so the program may close and reopen its end without hanging the
// line up), a serving thread that parses commands and writes the answers when they come
// due, the instrument state and the line faults that can be injected.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/Instrument.h"

namespace sim {

// How one outgoing frame is damaged.
enum class Corruption {
    ChangeByte,  // the first payload byte is altered
    NoEndByte,   // the end byte is replaced by 0x00
    DropByte,    // the first payload byte is left out
};

struct SimOptions {
    bool instant = false;  // answer without delays
    uint32_t seed = 1;     // noise of the measured values
    std::function<DateTime()> clock = LocalClock;
    // One line per command received and per frame sent, from the serving thread.
    std::function<void(const std::string&)> log;
};

class CSimulator {
public:
    explicit CSimulator(SimOptions options = {});
    ~CSimulator();
    CSimulator(const CSimulator&) = delete;
    CSimulator& operator=(const CSimulator&) = delete;

    // Opens the pseudo-terminal and starts serving. False with a message on failure.
    bool Start(std::string* error);
    // Stops serving, removes the link and closes the line.
    void Stop();

    // The slave device the program opens, e.g. /dev/pts/4; a new one after each hang-up.
    std::string DevicePath() const;
    // Creates the symbolic link path -> device and keeps it pointing at the current device.
    // An existing entry is replaced only when it is a link left dangling into /dev/pts.
    bool CreateLink(const std::string& path, std::string* error);
    // Removes the link if it still points at this simulator's device.
    void RemoveLink();

    // Runs fn on the instrument state under the simulator's lock.
    template <typename F>
    auto WithInstrument(F fn) {
        std::lock_guard lock(m_mutex);
        return fn(m_instrument);
    }

    // Faults. Each one acts once unless stated otherwise.
    void SetGarbage(int nBytes);  // garbage bytes before every frame from now on (0 ends it)
    void CorruptNext(Corruption how, uint8_t responseCode = 0);  // 0: the next frame of any code
    void FailNextMeasurement();                                  // Preparing with status 0
    void FailNextPowerOn();                                      // PowerRamp with status 0
    void PowerErrorNext(uint8_t errorCode);  // PowerError with the code in the next run
    void SilenceNext(uint8_t commandCode);   // no answer to the next such command
    // Pulls the cable instead of answering a command of this code, after answering nAnswered
    // of them first.
    void HangUpOn(uint8_t commandCode, unsigned nAnswered = 0);
    // Pulls the cable now: the program's end sees the line hang up, answers not yet sent are
    // lost; a fresh line is plugged in at once (a new device, the link follows it).
    void HangUp();

    size_t CommandsReceived() const;
    size_t FramesRejected() const;

private:
    struct LineFault {
        Corruption how;
        uint8_t code;
    };

    bool OpenLine(std::string* error);
    void CloseLine();
    void DoHangUp();
    bool UpdateLink(std::string* error);
    void Serve();
    void ReadCommands(TimePoint now);
    void QueueFrame(const Bytes& frame);
    void WriteOut();
    void Wake();
    void Log(const std::string& line);

    SimOptions m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_cvHangUp;
    CInstrument m_instrument;
    CCommandParser m_parser;
    std::thread m_thread;
    int m_wakeFd = -1;
    int m_master = -1;
    int m_slave = -1;
    std::string m_device;
    std::string m_linkPath;
    Bytes m_out;
    bool m_bStop = false;
    bool m_bRunning = false;
    unsigned m_nHangUpsWanted = 0;
    unsigned m_nHangUpsDone = 0;
    TimePoint m_hupUntil{};
    int m_nGarbage = 0;
    std::vector<LineFault> m_corruptions;
    struct HangUpFault {
        uint8_t code;
        unsigned nAnswered;  // commands of this code still to be answered first
    };
    std::vector<HangUpFault> m_hangUpOn;
    std::mt19937 m_rng;
    size_t m_nCommands = 0;
};

}  // namespace sim

#pragma once
// The instrument's own behaviour, without any line: its state (memo texts, last test
// parameters, stored records, power source), the answers to each command and when they are
// due. The serving side feeds it commands and takes the frames that have come due.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/SimCodes.h"
#include "sim/SimFrame.h"

namespace sim {

using SimClock = std::chrono::steady_clock;
using TimePoint = SimClock::time_point;

// Year minus 2000, month, day, hour, minute, second.
using DateTime = std::array<uint8_t, 6>;
// Three memo texts of eight character codes: device number, tester, location.
using Memos = std::array<uint8_t, 24>;

constexpr size_t kMaxRecords = 100;

// The character table by whose indices memo texts travel.
constexpr char kMemoCharset[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ";
// Eight codes from a text: padded with blanks, cut at eight, unknown characters give 0.
std::array<uint8_t, 8> MemoCodes(const std::string& text);

DateTime LocalClock();

// The 9-byte parameter block of the start-test command and of the parameters response.
struct TestParameters {
    uint8_t item = 1;       // 1 grid impedance, 2 power mode, 3 voltage stake, 4 current stake,
                            // 5 resistivity
    uint8_t current = 5;    // 1, 3, 5, 7, 9 for 1 A to 5 A
    uint8_t mode = 2;       // 1 single, 2 dual frequency
    uint8_t frequency = 1;  // index + 1 in the list of the mode
    uint8_t spacing = 1;    // 1 equal, 2 unequal
    uint16_t a = 20;        // metres
    uint16_t b = 20;

    std::array<uint8_t, 9> ToBytes() const;
    static TestParameters FromBytes(const std::array<uint8_t, 9>& p);
    bool operator==(const TestParameters&) const = default;
};

// One stored record, as the 61-byte payload of the record response carries it.
struct Record {
    uint8_t item = 1;
    uint8_t current = 5;
    uint8_t mode = 2;
    float rx = 0;        // kΩ
    float zx = 0;        // kΩ
    float rhoOrVx = 0;   // Ωm for the resistivity item, V otherwise
    float ix = 0;        // A
    float phi = 0;       // degrees
    float f1Tenths = 0;  // tenths of a hertz
    float f2Tenths = 0;
    Memos memos{};
    DateTime date{};

    Bytes ToBytes() const;
};

// What the instrument does instead of its normal answer; each fault acts once.
struct RunFaults {
    bool failMeasurement = false;       // next measurement: Preparing with status 0
    bool failPower = false;             // next power-on: PowerRamp with status 0
    std::optional<uint8_t> powerError;  // next run: PowerError with this code after its first
                                        // frame
    std::vector<uint8_t> silenceOn;     // command codes to leave unanswered, once each
};

struct InstrumentOptions {
    bool instant = false;  // every answer due at once (tests)
    uint32_t seed = 1;
    std::function<DateTime()> clock = LocalClock;
};

class CInstrument {
public:
    explicit CInstrument(InstrumentOptions options);

    void OnCommand(const Command& cmd, TimePoint now);
    // The frames due at now, in order; their effects on the state take place now.
    std::vector<Bytes> TakeDue(TimePoint now);
    std::optional<TimePoint> NextDue() const;
    // Forgets every answer not sent yet (the line went down with them).
    void DropPending();
    // Stores a record as the save command does; the oldest one makes room when the memory is
    // full.
    void StoreRecord(const Record& rec);
    // Stores count measured sample records dated over the last hours and days. With sites
    // given, the records are spread over them in turn, each site with its own device number
    // ("QX000001" for the first) and every test item; without, they carry the memo texts.
    void FillSampleRecords(size_t count, const std::vector<std::string>& sites = {});

    Memos m_memos;
    TestParameters m_params;
    std::deque<Record> m_records;
    bool m_bPowerOn = false;
    RunFaults m_faults;

private:
    enum class Effect { None, Result, PowerOn, PowerOff };
    // Frames of a measurement or a power-on run can be cancelled before they are sent.
    enum class RunKind { None, Measurement, Power };
    struct Pending {
        TimePoint due;
        ResponseCode code;
        Bytes payload;
        Effect effect;
        RunKind run;
    };
    struct Result {
        TestParameters params;
        float zx = 0;  // kΩ
        float rhoOrVx = 0;
        float ix = 0;
        float phi = 0;
        float f1 = 0;  // Hz
        float f2 = 0;
        DateTime date{};
    };

    void Queue(TimePoint due, ResponseCode code, Bytes payload, Effect effect = Effect::None,
               RunKind run = RunKind::None);
    void Ack(TimePoint now, ResponseCode code, int delayMs);
    void CancelRun(RunKind kind);
    // Memo field 0 (device number), 1 (tester) or 2 (location) from a save command.
    void SaveMemo(size_t field, const std::array<uint8_t, 9>& payload);
    void StartMeasurement(TimePoint now);
    void StartPower(TimePoint now);
    void SaveResult();
    Result Measure(const TestParameters& p);
    Record MakeRecord(const Result& r) const;
    TimePoint After(TimePoint t, int ms) const;
    float Noise(float relative);

    InstrumentOptions m_options;
    std::mt19937 m_rng;
    std::vector<Pending> m_queue;        // sorted by due time, ties in queueing order
    std::optional<Result> m_runResult;   // the result the current run will report
    std::optional<Result> m_lastResult;  // the last result reported
};

}  // namespace sim

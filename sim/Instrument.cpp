/*
 * Simulates the instrument behind the serial protocol. OnCommand turns each command into response
 * frames in m_queue, ordered by due time. TakeDue releases the frames whose time has come,
 * applying each one's side effect (power state, or dating and publishing a result) before building
 * it with BuildResponse. NextDue tells the caller when to call again. Entries of a measurement or
 * power run are tagged with their RunKind so a later command can cancel them. Readings come from a
 * simple load model per test item plus seeded noise. Saved results are kept as Records in a capped
 * list.
 */
#include "sim/Instrument.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

namespace sim {

namespace {

// Progress frames per measurement; in dual-frequency mode they are split evenly, ten per
// frequency.
constexpr int kProgressFrames = 20;

// Test frequencies in hertz, in the order of their codes.
constexpr std::array<float, 8> kSingleFrequencies = {45, 50, 55, 60, 65, 47.5F, 52.5F, 40};
constexpr std::array<std::array<float, 2>, 4> kDualFrequencies = {
    {{45, 55}, {55, 65}, {47.5F, 52.5F}, {40, 60}}};

// The simulated physics, kept simple on purpose:
// - What is measured is a resistance R in series with an inductance L, so at frequency f
//   Z = R + j·2πf·L, |Z| = hypot(R, 2πfL), φ = atan(2πfL / R).
//   Grid impedance: R = 0.38 Ω, L = 0.25 mH (|Z| ≈ 0.39 Ω, φ ≈ 11.7° at 50 Hz).
//   Voltage stake: R = 48 Ω, L = 2 mH. Current stake: R = 36 Ω, L = 1.5 mH.
// - Resistivity: uniform soil of ρ = 115 Ωm. With equal spacing a (Wenner) the instrument
//   sees R = ρ / (2πa); with unequal spacing (Schlumberger: a from each current electrode to
//   its potential electrode, b between the potential electrodes) R = ρ / (π·a·(a + b) / b).
//   Distances below 1 m count as 1 m. It reports ρ = k·R with the measured R.
// - The source settles 1.5 % below the chosen current: Ix = 0.985·I. Vx = |Z|·Ix.
// - Dual frequency measures at f1, then at f2, and reports the impedance at their mean, the
//   power frequency the two straddle.
// - The progress estimate converges on |Z| as a damped oscillation, 0.3·0.7^k; every
//   reading carries a small uniform noise.
struct Load {
    double r;  // Ω
    double l;  // H
};

// In Ωm. With Wenner spacing a = 10 m, GeometryFactor is 2π·10 ≈ 62.8, so the load is 115 / 62.8 ≈
// 1.83 Ω, and the reported ρ comes back to about 115.
constexpr double kSoilResistivity = 115.0;

double GeometryFactor(const TestParameters& p) {
    const double a = std::max<double>(p.a, 1);
    const double b = std::max<double>(p.b, 1);
    // Spacing code 1 is the equal arrangement; any other code uses the unequal form. Example: a =
    // 10, b = 2 gives π·10·12/2 ≈ 188.5 and a load of about 0.61 Ω.
    if (p.spacing == 1) {
        return 2 * std::numbers::pi * a;
    }
    return std::numbers::pi * a * (a + b) / b;
}

Load LoadOf(const TestParameters& p) {
    // Items 3 to 5 have their own loads; every other item, 1 and 2 included, uses the grid
    // impedance.
    switch (p.item) {
        case 3:
            return {48.0, 2.0e-3};
        case 4:
            return {36.0, 1.5e-3};
        case 5: {
            const double r = kSoilResistivity / GeometryFactor(p);
            return {r, r * 2.0e-5};  // φ ≈ 0.4°
        }
        default:
            return {0.38, 0.25e-3};
    }
}

double Magnitude(const Load& load, double f) {
    return std::hypot(load.r, 2 * std::numbers::pi * f * load.l);
}

double PhaseDegrees(const Load& load, double f) {
    // atan2 stays defined even for zero resistance; the result is converted from radians to
    // degrees.
    return std::atan2(2 * std::numbers::pi * f * load.l, load.r) * 180 / std::numbers::pi;
}

// Invalid codes are replaced by the default of their field: the instrument runs with, and
// reports back, parameters it knows.
TestParameters Sanitised(TestParameters p) {
    const TestParameters defaults;
    if (p.item < 1 || p.item > 5) {
        p.item = defaults.item;
    }
    // Only odd codes 1 to 9 are kept, so (current + 1) / 2 gives whole amperes from 1 to 5.
    if (p.current < 1 || p.current > 9 || p.current % 2 == 0) {
        p.current = defaults.current;
    }
    if (p.mode < 1 || p.mode > 2) {
        p.mode = defaults.mode;
    }
    // The mode is sanitised first, so the frequency code is checked against the table that will be
    // indexed: 1 to 8 for single, 1 to 4 for dual.
    const size_t count = p.mode == 1 ? kSingleFrequencies.size() : kDualFrequencies.size();
    if (p.frequency < 1 || p.frequency > count) {
        p.frequency = defaults.frequency;
    }
    if (p.spacing < 1 || p.spacing > 2) {
        p.spacing = defaults.spacing;
    }
    return p;
}

std::array<float, 2> Frequencies(const TestParameters& p) {
    if (p.mode == 1) {
        // Single mode returns the same frequency twice, so Measure's mean is that frequency and
        // every progress frame uses it.
        const float f = kSingleFrequencies[p.frequency - 1];
        return {f, f};
    }
    return kDualFrequencies[p.frequency - 1];
}

}  // namespace

std::array<uint8_t, 8> MemoCodes(const std::string& text) {
    std::array<uint8_t, 8> codes{};
    const std::string charset(kMemoCharset);
    for (size_t i = 0; i < codes.size(); ++i) {
        // Short texts are padded with spaces to eight codes and longer ones cut at eight; a
        // character not in kMemoCharset becomes code 0.
        const char ch = i < text.size() ? text[i] : ' ';
        const size_t pos = charset.find(ch);
        codes[i] = pos == std::string::npos ? 0 : static_cast<uint8_t>(pos);
    }
    return codes;
}

DateTime LocalClock() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The year counts from 2000 (tm_year counts from 1900), and the month runs from 1.
    return {static_cast<uint8_t>(tm.tm_year - 100), static_cast<uint8_t>(tm.tm_mon + 1),
            static_cast<uint8_t>(tm.tm_mday),       static_cast<uint8_t>(tm.tm_hour),
            static_cast<uint8_t>(tm.tm_min),        static_cast<uint8_t>(tm.tm_sec)};
}

std::array<uint8_t, 9> TestParameters::ToBytes() const {
    // The distances go high byte first: a = 300 becomes 0x01, 0x2C. FromBytes reverses this.
    return {item,
            current,
            mode,
            frequency,
            spacing,
            static_cast<uint8_t>(a >> 8),
            static_cast<uint8_t>(a & 0xFF),
            static_cast<uint8_t>(b >> 8),
            static_cast<uint8_t>(b & 0xFF)};
}

TestParameters TestParameters::FromBytes(const std::array<uint8_t, 9>& p) {
    TestParameters t;
    t.item = p[0];
    t.current = p[1];
    t.mode = p[2];
    t.frequency = p[3];
    t.spacing = p[4];
    t.a = static_cast<uint16_t>(p[5] << 8 | p[6]);
    t.b = static_cast<uint16_t>(p[7] << 8 | p[8]);
    return t;
}

Bytes Record::ToBytes() const {
    // Layout: the three code bytes, then seven floats through AppendFloat, then the memo codes,
    // then the date bytes.
    Bytes out{item, current, mode};
    for (float v : {rx, zx, rhoOrVx, ix, phi, f1Tenths, f2Tenths}) {
        AppendFloat(out, v);
    }
    out.insert(out.end(), memos.begin(), memos.end());
    out.insert(out.end(), date.begin(), date.end());
    return out;
}

CInstrument::CInstrument(InstrumentOptions options)
    : m_memos{}, m_options(std::move(options)), m_rng(m_options.seed) {
    // Default memos for the device number, tester and location, eight codes each, placed at
    // offsets 0, 8 and 16.
    const std::string texts[] = {"QX000001", "Tester 1", "Site A  "};
    for (size_t i = 0; i < 3; ++i) {
        const auto codes = MemoCodes(texts[i]);
        std::copy(codes.begin(), codes.end(), m_memos.begin() + static_cast<long>(8 * i));
    }
    // Without a clock in the options, results are dated with local time.
    if (!m_options.clock) {
        m_options.clock = LocalClock;
    }
}

TimePoint CInstrument::After(TimePoint t, int ms) const {
    // In instant mode every delay is zero; Queue still keeps frames in the order they were queued.
    return m_options.instant ? t : t + std::chrono::milliseconds(ms);
}

float CInstrument::Noise(float relative) {
    // A factor spread evenly over [1 − relative, 1 + relative]; 0.005 gives ±0.5 %.
    std::uniform_real_distribution<float> dist(-relative, relative);
    return 1.0F + dist(m_rng);
}

void CInstrument::Queue(TimePoint due, ResponseCode code, Bytes payload, Effect effect,
                        RunKind run) {
    // upper_bound puts a new entry after any with the same due time, so frames due together leave
    // in the order queued. This matters in instant mode, where they all share one time.
    const auto pos = std::upper_bound(m_queue.begin(), m_queue.end(), due,
                                      [](TimePoint t, const Pending& p) { return t < p.due; });
    m_queue.insert(pos, Pending{due, code, std::move(payload), effect, run});
}

void CInstrument::Ack(TimePoint now, ResponseCode code, int delayMs) {
    Queue(After(now, delayMs), code, Bytes{0x01});
}

void CInstrument::CancelRun(RunKind kind) {
    // Only measurements fill m_runResult, so cancelling a power run leaves it.
    if (kind != RunKind::Power) {
        m_runResult.reset();
    }
    std::erase_if(m_queue, [kind](const Pending& p) {
        // RunKind::None removes every run-tagged entry, measurement and power alike; untagged
        // acknowledgements are never removed here.
        return kind == RunKind::None ? p.run != RunKind::None : p.run == kind;
    });
}

void CInstrument::OnCommand(const Command& cmd, TimePoint now) {
    // Each silenceOn entry swallows one command with its code and is then used up; a code listed
    // twice silences two commands.
    const auto silenced = std::find(m_faults.silenceOn.begin(), m_faults.silenceOn.end(), cmd.code);
    if (silenced != m_faults.silenceOn.end()) {
        m_faults.silenceOn.erase(silenced);
        return;
    }
    // The first payload byte is the 1-based record number used by DeleteRecord and ReadRecord.
    const uint8_t n = cmd.payload[0];
    switch (static_cast<CommandCode>(cmd.code)) {
        case CommandCode::Connect:
            Queue(After(now, 50), ResponseCode::Connected, Bytes(m_memos.begin(), m_memos.end()));
            break;
        case CommandCode::Disconnect:
            Ack(now, ResponseCode::Disconnected, 30);
            break;
        case CommandCode::ReadParameters: {
            const auto p = m_params.ToBytes();
            Queue(After(now, 50), ResponseCode::Parameters, Bytes(p.begin(), p.end()));
            break;
        }
        case CommandCode::StartTest:
            // A new test cancels both kinds of run and any unsent result before the new parameters
            // take effect.
            CancelRun(RunKind::None);
            m_params = Sanitised(TestParameters::FromBytes(cmd.payload));
            // Item 2 starts the power source. Any other item is a measurement, which clears
            // m_bPowerOn at once rather than through a queued effect.
            if (m_params.item == 2) {
                StartPower(now);
            } else {
                m_bPowerOn = false;
                StartMeasurement(now);
            }
            break;
        case CommandCode::Print:
            Ack(now, ResponseCode::Printed, 1500);
            break;
        case CommandCode::Save:
            // Stores the last published result before acknowledging; see SaveResult.
            SaveResult();
            Ack(now, ResponseCode::Saved, 300);
            break;
        case CommandCode::Back:
            // Cancels only a measurement; a power run keeps going.
            CancelRun(RunKind::Measurement);
            Ack(now, ResponseCode::TitleScreen, 50);
            break;
        case CommandCode::PowerOff:
            CancelRun(RunKind::Power);
            // The power state drops only when this frame is sent, through its PowerOff effect.
            Queue(After(now, 500), ResponseCode::PowerOff, Bytes{0x01}, Effect::PowerOff);
            break;
        case CommandCode::ReadIndex:
            // One frame per record, each holding the record count, its 1-based number and its
            // date, sent 20 ms apart. With no records, nothing is answered.
            for (size_t i = 0; i < m_records.size(); ++i) {
                Bytes entry{static_cast<uint8_t>(m_records.size()), static_cast<uint8_t>(i + 1)};
                entry.insert(entry.end(), m_records[i].date.begin(), m_records[i].date.end());
                Queue(After(now, 30 + 20 * static_cast<int>(i)), ResponseCode::IndexEntry,
                      std::move(entry));
            }
            break;
        case CommandCode::ClearRecords:
            m_records.clear();
            Ack(now, ResponseCode::RecordsCleared, 300);
            break;
        case CommandCode::DeleteRecord:
            // Records are numbered by position: the ones behind a deleted record move up one.
            if (n >= 1 && n <= m_records.size()) {
                m_records.erase(m_records.begin() + (n - 1));
            }
            // The acknowledgement is sent even when the number does not exist.
            Ack(now, ResponseCode::RecordDeleted, 200);
            break;
        case CommandCode::ReadRecord:
            // A record that does not exist is not answered.
            if (n >= 1 && n <= m_records.size()) {
                Queue(After(now, 50), ResponseCode::Record, m_records[n - 1].ToBytes());
            }
            break;
        case CommandCode::SaveDeviceNumber:
            // Fields 0, 1 and 2 are the device number, tester and location.
            SaveMemo(0, cmd.payload);
            Ack(now, ResponseCode::DeviceNumberSaved, 150);
            break;
        case CommandCode::SaveTester:
            SaveMemo(1, cmd.payload);
            Ack(now, ResponseCode::TesterSaved, 150);
            break;
        case CommandCode::SaveLocation:
            SaveMemo(2, cmd.payload);
            Ack(now, ResponseCode::LocationSaved, 150);
            break;
        default:
            break;  // unknown commands go unanswered
    }
}

void CInstrument::SaveMemo(size_t field, const std::array<uint8_t, 9>& payload) {
    // Only the first eight of the nine payload bytes are kept.
    std::copy(payload.begin(), payload.begin() + 8, m_memos.begin() + static_cast<long>(8 * field));
}

void CInstrument::StartMeasurement(TimePoint now) {
    constexpr auto kRun = RunKind::Measurement;
    TimePoint t = After(now, 100);
    // Fault flags are one-shot: each is cleared when used, so the next start runs normally.
    if (m_faults.failMeasurement) {
        m_faults.failMeasurement = false;
        // A failed preparation answers 0x00 and nothing else.
        Queue(t, ResponseCode::Preparing, Bytes{0x00}, Effect::None, kRun);
        return;
    }
    Queue(t, ResponseCode::Preparing, Bytes{0x01}, Effect::None, kRun);
    if (m_faults.powerError) {
        // Preparing succeeds, then the power error code follows 800 ms later in place of any
        // progress or result.
        Queue(After(t, 800), ResponseCode::PowerError, Bytes{*m_faults.powerError}, Effect::None,
              kRun);
        m_faults.powerError.reset();
        return;
    }

    const TestParameters& p = m_params;
    const Load load = LoadOf(p);
    const auto freqs = Frequencies(p);
    // Integer division on the odd current code: code 3 gives 2, so the current is 1.97 A.
    const double amps = (p.current + 1) / 2 * 0.985;  // the source settles 1.5 % low

    t = After(t, 600);
    // Frames are 100 to 300 ms apart. The draws use m_rng even in instant mode, so they shift
    // later noise.
    std::uniform_int_distribution<int> interval(100, 300);
    const int perFrequency = p.mode == 1 ? kProgressFrames : kProgressFrames / 2;
    for (int i = 0; i < kProgressFrames; ++i) {
        // i / perFrequency selects the first or second frequency; in single mode perFrequency is
        // 20, so it is always the first.
        const double f = freqs[static_cast<size_t>(i / perFrequency)];
        const int k = i % perFrequency + 1;
        // k runs from 1 to perFrequency for each frequency. The factor is 0.79 at k = 1, 1.147 at
        // k = 2 and 0.897 at k = 3, closing in on 1.
        const double settle = 1 + 0.3 * std::pow(0.7, k) * (k % 2 == 0 ? 1 : -1);
        Bytes payload;
        AppendFloat(payload, static_cast<float>(amps * Noise(0.004F)));
        AppendFloat(payload, static_cast<float>(f));
        // The estimate is sent in kΩ, the same unit as the result's zx.
        AppendFloat(payload,
                    static_cast<float>(Magnitude(load, f) * settle * Noise(0.005F) / 1000));
        Queue(t, ResponseCode::Progress, std::move(payload), Effect::None, kRun);
        t = After(t, interval(m_rng));
    }

    // The result is computed now but held in m_runResult. TakeDue dates it, and makes it the last
    // result, only when the Result frame goes out.
    const Result r = Measure(p);
    m_runResult = r;

    Bytes payload;
    for (float v : {r.zx, r.rhoOrVx, r.ix, r.phi}) {
        AppendFloat(payload, v);
    }
    // Pads the payload with zeros to 22 bytes; TakeDue copies the date into it at offset 16.
    payload.resize(22, 0);  // the date is filled in when the result is sent
    Queue(t, ResponseCode::Result, std::move(payload), Effect::Result, kRun);
}

CInstrument::Result CInstrument::Measure(const TestParameters& p) {
    const Load load = LoadOf(p);
    const auto freqs = Frequencies(p);
    // The impedance is evaluated at the mean of the two frequencies; for dual code 1 (45 and 55
    // Hz) that is 50 Hz.
    const double f = (freqs[0] + freqs[1]) / 2;
    Result r;
    r.params = p;
    const double ohms = Magnitude(load, f) * Noise(0.003F);
    r.zx = static_cast<float>(ohms / 1000);
    r.ix = static_cast<float>((p.current + 1) / 2 * 0.985 * Noise(0.002F));
    r.phi = static_cast<float>(PhaseDegrees(load, f) * Noise(0.01F));
    // For resistivity this is ρ = k·R in Ωm; otherwise it is the voltage Vx = |Z|·Ix. Example: the
    // grid load at 50 Hz has |Z| ≈ 0.388 Ω; current code 9 gives Ix ≈ 4.925 A, so Vx ≈ 1.91 V.
    r.rhoOrVx = static_cast<float>(p.item == 5 ? GeometryFactor(p) * ohms : ohms * r.ix);
    r.f1 = freqs[0];
    r.f2 = freqs[1];
    return r;
}

void CInstrument::StartPower(TimePoint now) {
    constexpr auto kRun = RunKind::Power;
    const TimePoint t = After(now, 100);
    if (m_faults.failPower) {
        m_faults.failPower = false;
        // A failed ramp answers 0x00, and the power state is off once that frame is sent.
        Queue(t, ResponseCode::PowerRamp, Bytes{0x00}, Effect::PowerOff, kRun);
        return;
    }
    Queue(t, ResponseCode::PowerRamp, Bytes{0x01}, Effect::PowerOn, kRun);
    if (m_faults.powerError) {
        // With a pending power error, the source turns off when the error frame goes out 1 s
        // later, and no output frame follows.
        Queue(After(t, 1000), ResponseCode::PowerError, Bytes{*m_faults.powerError},
              Effect::PowerOff, kRun);
        m_faults.powerError.reset();
        return;
    }
    Queue(After(t, 1500), ResponseCode::PowerOutput, Bytes{0x01}, Effect::None, kRun);
}

Record CInstrument::MakeRecord(const Result& r) const {
    Record rec;
    rec.item = r.params.item;
    rec.current = r.params.current;
    rec.mode = r.params.mode;
    rec.zx = r.zx;
    // The resistive part Rx = Zx·cos φ, with φ converted from degrees.
    rec.rx = static_cast<float>(r.zx * std::cos(r.phi * std::numbers::pi / 180));
    rec.rhoOrVx = r.rhoOrVx;
    rec.ix = r.ix;
    rec.phi = r.phi;
    // Frequencies are stored in tenths of a hertz: 47.5 Hz becomes 475.
    rec.f1Tenths = r.f1 * 10;
    rec.f2Tenths = r.f2 * 10;
    // The record takes the memos held at the time of saving, not at the time of measuring.
    rec.memos = m_memos;
    rec.date = r.date;
    return rec;
}

void CInstrument::StoreRecord(const Record& rec) {
    // The memory holds 100 records: when it is full the oldest one (number 1) is dropped and
    // the others move up one number, so the new record is always number 100.
    if (m_records.size() >= kMaxRecords) {
        m_records.pop_front();
    }
    m_records.push_back(rec);
}

void CInstrument::SaveResult() {
    // Nothing measured yet: nothing to store, but the key press is still acknowledged.
    if (m_lastResult) {
        StoreRecord(MakeRecord(*m_lastResult));
    }
}

void CInstrument::FillSampleRecords(size_t count, const std::vector<std::string>& sites) {
    // A spread of items, currents and spacings, one every few hours up to now.
    const std::time_t now = std::time(nullptr);
    // At least 1, so the division and modulo below are defined when no sites are given.
    const size_t nSites = std::max<size_t>(1, sites.size());
    for (size_t i = 0; i < count; ++i) {
        TestParameters p;
        constexpr std::array<uint8_t, 4> kItems = {1, 3, 4, 5};
        // The item changes every nSites records, so each site gets each item in turn. With 3
        // sites, records 0 to 2 are item 1 and records 3 to 5 are item 3.
        p.item = kItems[(i / nSites) % kItems.size()];
        p.current = static_cast<uint8_t>(1 + 2 * (i % 5));
        p.mode = static_cast<uint8_t>(1 + i % 2);
        p.frequency = static_cast<uint8_t>(1 + i % 4);
        p.spacing = static_cast<uint8_t>(1 + (i / 4) % 2);
        p.a = static_cast<uint16_t>(10 + 5 * (i % 7));
        p.b = p.spacing == 1 ? p.a : static_cast<uint16_t>(2 + i % 5);
        // Measure draws from m_rng, so filling samples changes the noise of later measurements.
        Result r = Measure(p);
        // Record i is dated (count − i) × 5 hours ago: the last record 5 hours ago, the first
        // count × 5 hours ago.
        const std::time_t t = now - static_cast<std::time_t>((count - i) * 5 * 3600);
        std::tm tm{};
        localtime_r(&t, &tm);
        r.date = {static_cast<uint8_t>(tm.tm_year - 100), static_cast<uint8_t>(tm.tm_mon + 1),
                  static_cast<uint8_t>(tm.tm_mday),       static_cast<uint8_t>(tm.tm_hour),
                  static_cast<uint8_t>(tm.tm_min),        static_cast<uint8_t>(tm.tm_sec)};
        Record rec = MakeRecord(r);
        // Without sites, the memos set at construction are kept.
        if (!sites.empty()) {
            const size_t site = i % nSites;
            const std::string texts[] = {"QX00000" + std::to_string(site + 1), "Tester 1",
                                         sites[site]};
            for (size_t f = 0; f < 3; ++f) {
                const auto codes = MemoCodes(texts[f]);
                std::copy(codes.begin(), codes.end(), rec.memos.begin() + static_cast<long>(8 * f));
            }
        }
        // StoreRecord drops the oldest record when full, so only the newest remain when count
        // exceeds the capacity.
        StoreRecord(rec);
    }
}

std::vector<Bytes> CInstrument::TakeDue(TimePoint now) {
    std::vector<Bytes> frames;
    while (!m_queue.empty() && m_queue.front().due <= now) {
        Pending p = std::move(m_queue.front());
        m_queue.erase(m_queue.begin());
        switch (p.effect) {
            case Effect::Result:
                // When no result is pending, the frame is sent with its date bytes left at zero.
                if (m_runResult) {
                    // The date is taken when the frame is sent, not when the measurement started.
                    m_runResult->date = m_options.clock();
                    std::copy(m_runResult->date.begin(), m_runResult->date.end(),
                              p.payload.begin() + 16);
                    m_lastResult = m_runResult;
                    m_runResult.reset();
                }
                break;
            case Effect::PowerOn:
                m_bPowerOn = true;
                break;
            case Effect::PowerOff:
                m_bPowerOn = false;
                break;
            case Effect::None:
                break;
        }
        // Each effect is applied before its frame is built and returned, so the state has already
        // changed by the time the caller gets the frame.
        frames.push_back(BuildResponse(static_cast<uint8_t>(p.code), p.payload));
    }
    return frames;
}

void CInstrument::DropPending() {
    // Drops every queued frame, acknowledgements included, and the unsent result; the records and
    // the last published result stay.
    m_queue.clear();
    m_runResult.reset();
}

std::optional<TimePoint> CInstrument::NextDue() const {
    if (m_queue.empty()) {
        return std::nullopt;
    }
    // The front entry is the earliest, since Queue keeps the list sorted.
    return m_queue.front().due;
}

}  // namespace sim

// The simulator driven over its pseudo-terminal with raw bytes: its answers as literal
// frames, the values of a measurement, the record memory and every injected fault.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <set>
#include <thread>

#include "sim/Simulator.h"
#include "tests/support/PtyPair.h"

using namespace std::chrono_literals;
using sim::CInstrument;
using sim::CSimulator;

namespace {

// The clock stub returns this fixed date, so dates in results and records can be compared byte for
// byte.
const sim::DateTime kClock = {25, 3, 9, 8, 5, 7};

// Device number "AB12", tester "Tester 1", location codes 0 to 7.
const sim::Memos kMemos = {10, 11, 1,  2, 62, 62, 62, 62, 29, 40, 54, 55,
                           40, 53, 62, 1, 0,  1,  2,  3,  4,  5,  6,  7};

// payloadOffset counts from the first payload byte, which is at frame index 3 after start, code
// and length. Bytes are assembled least significant first: 00 00 3E 42 becomes 0x423E0000, which
// is 47.5.
float FloatAt(const Bytes& frame, size_t payloadOffset) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) {
        bits = bits << 8 | frame[3 + payloadOffset + static_cast<size_t>(i)];
    }
    return std::bit_cast<float>(bits);
}

// Byte 1 of a frame is its code. A frame shorter than two bytes gives 0, so a truncated frame
// fails the comparison instead of being read out of bounds.
std::vector<uint8_t> CodesOf(const std::vector<Bytes>& frames) {
    std::vector<uint8_t> codes;
    for (const Bytes& f : frames) {
        codes.push_back(f.size() > 1 ? f[1] : 0);
    }
    return codes;
}

// Every float here is exact in binary, so a stored record can be compared to literal bytes.
// Frequencies are kept in tenths: 475 stands for 47.5.
sim::Record KnownRecord() {
    sim::Record r;
    r.item = 5;
    r.current = 9;
    r.mode = 2;
    r.rx = 0.25F;
    r.zx = 0.5F;
    r.rhoOrVx = 1.5F;
    r.ix = 3.0F;
    r.phi = 60.0F;
    r.f1Tenths = 475.0F;
    r.f2Tenths = 525.0F;
    r.memos = kMemos;
    r.date = kClock;
    return r;
}

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override { StartSimulator(true); }

    // The client is reset before the simulator is replaced, so the old line end is closed before
    // the old simulator is destroyed. The clock lambda always returns kClock.
    void StartSimulator(bool instant) {
        m_client.reset();
        m_sim = std::make_unique<CSimulator>(
            sim::SimOptions{instant, 7, [] { return kClock; }, nullptr});
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
        m_client = std::make_unique<CLineEnd>(m_sim->DevicePath());
        ASSERT_TRUE(m_client->IsOpen());
    }

    // Sends command B2 with nine parameter bytes and collects up to `frames` frames. A complete
    // measurement gives 22: an acknowledgement, 20 progress frames and the result. Waiting for all
    // of them keeps later answers from mixing with progress frames.
    std::vector<Bytes> Run(const std::vector<uint8_t>& params, size_t frames,
                           std::chrono::milliseconds deadline = 5000ms) {
        m_client->Send(0xB2, params);
        return m_client->ReadFrames(frames, deadline);
    }

    std::unique_ptr<CSimulator> m_sim;
    std::unique_ptr<CLineEnd> m_client;
};

TEST_F(SimulatorTest, ConnectAnswersWithTheThreeMemos) {
    // The connect answer has code 1A, length 0x18 (24 memo bytes), the memos in order, and their
    // sum reduced to eight bits.
    m_sim->WithInstrument([](CInstrument& i) { return i.m_memos = kMemos; });
    m_client->Send(0xA1);
    EXPECT_EQ(m_client->ReadFrame(),
              (Bytes{0x24, 0x1A, 0x18, 0x0A, 0x0B, 0x01, 0x02, 0x3E, 0x3E, 0x3E,
                     0x3E, 0x1D, 0x28, 0x36, 0x37, 0x28, 0x35, 0x3E, 0x01, 0x00,
                     0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x7A, 0x2A}));
}

TEST_F(SimulatorTest, PlainCommandsAnswerWithTheirSwappedCode) {
    // Each answer's code is the command with its two hex digits swapped, for example A2 gives 2A
    // and C2 gives 2C. Every answer carries the single payload byte 01 with sum 01.
    const std::pair<uint8_t, Bytes> cases[] = {
        {0xA2, {0x24, 0x2A, 0x01, 0x01, 0x01, 0x2A}}, {0xB3, {0x24, 0x3B, 0x01, 0x01, 0x01, 0x2A}},
        {0xB4, {0x24, 0x4B, 0x01, 0x01, 0x01, 0x2A}}, {0xB5, {0x24, 0x5B, 0x01, 0x01, 0x01, 0x2A}},
        {0xB6, {0x24, 0x6B, 0x01, 0x01, 0x01, 0x2A}}, {0xC2, {0x24, 0x2C, 0x01, 0x01, 0x01, 0x2A}},
    };
    for (const auto& [command, answer] : cases) {
        m_client->Send(command);
        EXPECT_EQ(m_client->ReadFrame(), answer) << std::hex << int{command};
    }
}

TEST_F(SimulatorTest, ReadParametersGivesDefaultsThenTheLastBlockReceived) {
    // The default block is 01 05 02 01 01 00 14 00 14, whose sum is 1+5+2+1+1+20+20 = 50 = 0x32.
    m_client->Send(0xB1);
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x1B, 0x09, 0x01, 0x05, 0x02, 0x01, 0x01, 0x00,
                                            0x14, 0x00, 0x14, 0x32, 0x2A}));

    // Resistivity, 5 A, single 47.5 Hz, unequal spacing a = 300 m, b = 45 m.
    Run({0x05, 0x09, 0x01, 0x06, 0x02, 0x01, 0x2C, 0x00, 0x2D}, 22);
    // The answer repeats the block just run: 5+9+1+6+2+1+44+0+45 = 113 = 0x71.
    m_client->Send(0xB1);
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x1B, 0x09, 0x05, 0x09, 0x01, 0x06, 0x02, 0x01,
                                            0x2C, 0x00, 0x2D, 0x71, 0x2A}));

    // Codes the instrument does not know (item 7, current 4, frequency 9 of the dual list)
    // are replaced by their defaults; the rest is kept.
    Run({0x07, 0x04, 0x02, 0x09, 0x01, 0x00, 0x19, 0x00, 0x19}, 22);
    // Mode 2, spacing 1 and the spacings 00 19 00 19 are kept, so the sum is 1+5+2+1+1+25+25 = 60
    // = 0x3C.
    m_client->Send(0xB1);
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x1B, 0x09, 0x01, 0x05, 0x02, 0x01, 0x01, 0x00,
                                            0x19, 0x00, 0x19, 0x3C, 0x2A}));
}

TEST_F(SimulatorTest, MemoSavesAreConfirmedAndKept) {
    // D2, D3 and D4 each save eight memo bytes (the ninth byte is 0) and are confirmed with 2D, 3D
    // and 4D.
    m_client->Send(0xD2, {10, 11, 1, 2, 62, 62, 62, 62, 0});
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x2D, 0x01, 0x01, 0x01, 0x2A}));
    m_client->Send(0xD3, {29, 40, 54, 55, 40, 53, 62, 1, 0});
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x3D, 0x01, 0x01, 0x01, 0x2A}));
    m_client->Send(0xD4, {0, 1, 2, 3, 4, 5, 6, 7, 0});
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x4D, 0x01, 0x01, 0x01, 0x2A}));

    m_client->Send(0xA1);
    const Bytes connect = m_client->ReadFrame();
    // 29 bytes is 3 header bytes + 24 memo bytes + sum + end. Payload bytes 3 to 26 must equal the
    // three saved groups in order.
    ASSERT_EQ(connect.size(), 29U);
    EXPECT_EQ(Bytes(connect.begin() + 3, connect.begin() + 27),
              Bytes(kMemos.begin(), kMemos.end()));
}

TEST_F(SimulatorTest, StoredRecordIsListedAndReadBack) {
    m_sim->WithInstrument([](CInstrument& i) {
        i.StoreRecord(KnownRecord());
        return 0;
    });
    m_client->Send(0xC1);
    // The index frame holds record count 1, record number 1 and then the record's date, which here
    // is kClock.
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x1C, 0x08, 0x01, 0x01, 0x19, 0x03, 0x09, 0x08,
                                            0x05, 0x07, 0x3B, 0x2A}));

    m_client->Send(0xC4, {1, 0, 0, 0, 0, 0, 0, 0, 0});
    // 0x3D = 61 payload bytes, so the frame is 66 bytes long.
    EXPECT_EQ(
        m_client->ReadFrame(),
        (Bytes{0x24, 0x4C, 0x3D, 0x05, 0x09, 0x02, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x3F,
               0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x70, 0x42, 0x00, 0x80,
               0xED, 0x43, 0x00, 0x40, 0x03, 0x44, 0x0A, 0x0B, 0x01, 0x02, 0x3E, 0x3E, 0x3E, 0x3E,
               0x1D, 0x28, 0x36, 0x37, 0x28, 0x35, 0x3E, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
               0x06, 0x07, 0x19, 0x03, 0x09, 0x08, 0x05, 0x07, 0x28, 0x2A}));

    // A record that does not exist is not answered; the next command is.
    m_client->Send(0xC4, {2, 0, 0, 0, 0, 0, 0, 0, 0});
    m_client->Send(0xA2);
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x2A, 0x01, 0x01, 0x01, 0x2A}));
}

TEST_F(SimulatorTest, DeleteRenumbersAndClearEmptiesTheMemory) {
    m_sim->WithInstrument([](CInstrument& i) {
        for (uint8_t day = 1; day <= 3; ++day) {
            sim::Record r = KnownRecord();
            r.date = {24, 12, day, 0, 0, 0};
            i.StoreRecord(r);
        }
        return 0;
    });
    // Deleting number 2 of the three records (days 1, 2 and 3) leaves days 1 and 3. The listing
    // shows them as numbers 1 and 2 of a count of 2.
    m_client->Send(0xC3, {2, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x3C, 0x01, 0x01, 0x01, 0x2A}));
    m_client->Send(0xC1);
    EXPECT_EQ(m_client->ReadFrames(2),
              (std::vector<Bytes>{
                  {0x24, 0x1C, 0x08, 0x02, 0x01, 0x18, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x28, 0x2A},
                  {0x24, 0x1C, 0x08, 0x02, 0x02, 0x18, 0x0C, 0x03, 0x00, 0x00, 0x00, 0x2B, 0x2A}}));

    // Deleting a number that is not stored changes nothing but is still confirmed.
    m_client->Send(0xC3, {9, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x3C, 0x01, 0x01, 0x01, 0x2A}));
    EXPECT_EQ(m_sim->WithInstrument([](CInstrument& i) { return i.m_records.size(); }), 2U);

    m_client->Send(0xC2);
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x2C, 0x01, 0x01, 0x01, 0x2A}));
    m_client->Send(0xC1);
    // After C2 the memory is empty, and C1 sends nothing at all rather than an empty list.
    EXPECT_TRUE(m_client->Quiet(300ms)) << "an empty memory lists nothing";
}

TEST_F(SimulatorTest, FullMemoryDropsTheOldestRecord) {
    m_sim->WithInstrument([](CInstrument& i) {
        // Dates run from 00:00:00 to 00:01:39 (n / 60 minutes, n % 60 seconds), so each record can
        // be told apart in the listing.
        for (uint8_t n = 0; n < 100; ++n) {
            sim::Record r = KnownRecord();
            r.date = {24, 1, 1, 0, static_cast<uint8_t>(n / 60), static_cast<uint8_t>(n % 60)};
            i.StoreRecord(r);
        }
        return 0;
    });
    Run({0x01, 0x05, 0x02, 0x01, 0x01, 0x00, 0x14, 0x00, 0x14}, 22);
    // After B4 the measurement becomes the last record. With 100 records already stored, the
    // oldest is dropped and the count stays at 0x64 = 100.
    m_client->Send(0xB4);
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x4B, 0x01, 0x01, 0x01, 0x2A}));
    m_client->Send(0xC1);
    const auto index = m_client->ReadFrames(100);
    ASSERT_EQ(index.size(), 100U);
    // The first entry is the record that was second (00:00:01); the new one is number 100.
    EXPECT_EQ(index.front(), (Bytes{0x24, 0x1C, 0x08, 0x64, 0x01, 0x18, 0x01, 0x01, 0x00, 0x00,
                                    0x01, 0x80, 0x2A}));
    EXPECT_EQ(index.back(), (Bytes{0x24, 0x1C, 0x08, 0x64, 0x64, 0x19, 0x03, 0x09, 0x08, 0x05, 0x07,
                                   0x01, 0x2A}));
}

TEST_F(SimulatorTest, MeasurementReportsProgressThenAConsistentResult) {
    struct Case {
        uint8_t mode, frequency;
        float f1, f2;
    };
    // Mode 1 uses one frequency for the whole run, so f1 equals f2. Mode 2 switches from f1 to f2
    // halfway through.
    const Case cases[] = {{1, 4, 60, 60}, {2, 1, 45, 55}, {2, 3, 47.5F, 52.5F}, {2, 4, 40, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << int{c.mode} << " frequency " << int{c.frequency});
        // Grid impedance, 3 A.
        const auto frames =
            Run({0x01, 0x05, c.mode, c.frequency, 0x01, 0x00, 0x14, 0x00, 0x14}, 22);
        ASSERT_EQ(frames.size(), 22U);
        EXPECT_EQ(frames[0], (Bytes{0x24, 0xBB, 0x01, 0x01, 0x01, 0x2A}));
        // A progress frame is 17 bytes: 3 header bytes, three floats (current, frequency,
        // impedance estimate), sum and end. Frames 1 to 10 report f1 and frames 11 to 20 report
        // f2.
        for (size_t i = 1; i <= 20; ++i) {
            const Bytes& p = frames[i];
            ASSERT_EQ(p[1], 0xCB);
            ASSERT_EQ(p.size(), 17U);
            EXPECT_NEAR(FloatAt(p, 0), 3.0F, 0.1F) << "current near the chosen 3 A";
            EXPECT_EQ(FloatAt(p, 4), i <= 10 ? c.f1 : c.f2);
        }
        const Bytes& r = frames[21];
        ASSERT_EQ(r.size(), 27U);
        ASSERT_EQ(r[1], 0xDB);
        // The result payload holds Zx, Vx, Ix and phi at offsets 0, 4, 8 and 12, followed by the
        // six date bytes. Zx × 1000 gives ohms, so Vx must equal ohms × Ix.
        const float zx = FloatAt(r, 0), vx = FloatAt(r, 4), ix = FloatAt(r, 8),
                    phi = FloatAt(r, 12);
        EXPECT_GT(zx * 1000, 0.01F);
        EXPECT_LT(zx * 1000, 5.0F);
        EXPECT_NEAR(ix, 3.0F, 0.1F);
        EXPECT_GT(phi, 0.0F);
        EXPECT_LT(phi, 45.0F);
        EXPECT_NEAR(vx, zx * 1000 * ix, vx * 1e-3);
        EXPECT_EQ(Bytes(r.begin() + 19, r.begin() + 25), Bytes(kClock.begin(), kClock.end()));
        // The impedance estimate has converged on the result.
        EXPECT_NEAR(FloatAt(frames[20], 8), zx, zx * 0.05);

        m_client->Send(0xB4);
        ASSERT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x4B, 0x01, 0x01, 0x01, 0x2A}));
        const size_t n = m_sim->WithInstrument([](CInstrument& i) { return i.m_records.size(); });
        m_client->Send(0xC4, {static_cast<uint8_t>(n), 0, 0, 0, 0, 0, 0, 0, 0});
        const Bytes rec = m_client->ReadFrame();
        ASSERT_EQ(rec.size(), 66U);
        EXPECT_EQ(Bytes(rec.begin() + 3, rec.begin() + 6), (Bytes{0x01, 0x05, c.mode}));
        // The record's float at payload offset 3 is the real part of the impedance, Zx·cos(phi),
        // with phi converted from degrees.
        EXPECT_NEAR(FloatAt(rec, 3), zx * std::cos(phi * std::numbers::pi / 180), zx * 1e-5);
        // Record payload bytes 7 to 22 repeat result payload bytes 0 to 15. The frequencies follow
        // at offsets 23 and 27, stored in tenths.
        EXPECT_EQ(Bytes(rec.begin() + 10, rec.begin() + 26), Bytes(r.begin() + 3, r.begin() + 19))
            << "Zx, Vx, Ix and phi as in the result";
        EXPECT_EQ(FloatAt(rec, 23), c.f1 * 10);
        EXPECT_EQ(FloatAt(rec, 27), c.f2 * 10);
        EXPECT_EQ(Bytes(rec.begin() + 58, rec.begin() + 64), Bytes(kClock.begin(), kClock.end()));
    }
}

TEST_F(SimulatorTest, ResistivityFollowsTheElectrodeSpacing) {
    struct Case {
        uint8_t spacing;
        double a, b, k;  // geometry factor of the arrangement
    };
    const double pi = std::numbers::pi;
    // For equal spacing k = 2πa. For unequal spacing k = π·a·(a+b)/b, so a = 30 and b = 5 give
    // 210π, about 659.7. The result's second float is rho = k × ohms instead of Vx.
    const Case cases[] = {{1, 20, 20, 2 * pi * 20}, {2, 30, 5, pi * 30 * 35 / 5}};
    for (const Case& c : cases) {
        const auto a = static_cast<uint8_t>(c.a), b = static_cast<uint8_t>(c.b);
        const auto frames = Run({0x05, 0x05, 0x01, 0x02, c.spacing, 0x00, a, 0x00, b}, 22);
        ASSERT_EQ(frames.size(), 22U);
        const Bytes& r = frames[21];
        const double ohms = FloatAt(r, 0) * 1000.0, rho = FloatAt(r, 4);
        EXPECT_NEAR(rho, c.k * ohms, rho * 1e-4) << "spacing " << int{c.spacing};
        EXPECT_GT(rho, 10);
        EXPECT_LT(rho, 1000);
    }
}

TEST_F(SimulatorTest, PowerModeSwitchesTheSourceOnAndOff) {
    // Item 2 switches the source on: an AB acknowledgement, then FB, with no progress frames. B6
    // switches it off again.
    const auto frames = Run({0x02, 0x05, 0x01, 0x02, 0x01, 0x00, 0x14, 0x00, 0x14}, 2);
    EXPECT_EQ(frames, (std::vector<Bytes>{{0x24, 0xAB, 0x01, 0x01, 0x01, 0x2A},
                                          {0x24, 0xFB, 0x01, 0x01, 0x01, 0x2A}}));
    EXPECT_TRUE(m_sim->WithInstrument([](CInstrument& i) { return i.m_bPowerOn; }));
    m_client->Send(0xB6);
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x6B, 0x01, 0x01, 0x01, 0x2A}));
    EXPECT_FALSE(m_sim->WithInstrument([](CInstrument& i) { return i.m_bPowerOn; }));
}

TEST_F(SimulatorTest, DamagedCommandsAreIgnored) {
    Bytes badSum = CommandBytes(0xA1);
    // Flipping the low bit of the sum byte makes the checksum fail. Replacing byte 13 spoils the
    // end byte. The three bytes of noise between them are not counted as a rejected frame, so the
    // count is 2 and only A2 is received.
    badSum[12] ^= 1;
    Bytes badEnd = CommandBytes(0xB3);
    badEnd[13] = 0x2B;
    m_client->Write(badSum);
    m_client->Write({0x00, 0x13, 0x2A});
    m_client->Write(badEnd);
    m_client->Send(0xA2);
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x2A, 0x01, 0x01, 0x01, 0x2A}));
    EXPECT_TRUE(m_client->Quiet(300ms));
    EXPECT_EQ(m_sim->CommandsReceived(), 1U);
    EXPECT_EQ(m_sim->FramesRejected(), 2U);
}

TEST_F(SimulatorTest, RunFaults) {
    const std::vector<uint8_t> measure = {0x01, 0x05, 0x01, 0x02, 0x01, 0x00, 0x14, 0x00, 0x14};
    const std::vector<uint8_t> power = {0x02, 0x05, 0x01, 0x02, 0x01, 0x00, 0x14, 0x00, 0x14};
    const Bytes bbOk = {0x24, 0xBB, 0x01, 0x01, 0x01, 0x2A};
    const Bytes abOk = {0x24, 0xAB, 0x01, 0x01, 0x01, 0x2A};
    const Bytes errB5 = {0x24, 0xEB, 0x01, 0xB5, 0xB5, 0x2A};

    m_sim->FailNextMeasurement();
    // A failed measurement acknowledges with payload 00 instead of 01, and then the line stays
    // silent.
    EXPECT_EQ(Run(measure, 1), (std::vector<Bytes>{{0x24, 0xBB, 0x01, 0x00, 0x00, 0x2A}}));
    EXPECT_TRUE(m_client->Quiet(300ms));

    m_sim->FailNextPowerOn();
    EXPECT_EQ(Run(power, 1), (std::vector<Bytes>{{0x24, 0xAB, 0x01, 0x00, 0x00, 0x2A}}));
    EXPECT_TRUE(m_client->Quiet(300ms));
    EXPECT_FALSE(m_sim->WithInstrument([](CInstrument& i) { return i.m_bPowerOn; }));

    m_sim->PowerErrorNext(0xB5);
    // With a power error, the normal acknowledgement is followed by an EB frame carrying the given
    // byte, which ends the run. After a power run the source is left off.
    EXPECT_EQ(Run(measure, 2), (std::vector<Bytes>{bbOk, errB5}));
    EXPECT_TRUE(m_client->Quiet(300ms));

    m_sim->PowerErrorNext(0xB5);
    EXPECT_EQ(Run(power, 2), (std::vector<Bytes>{abOk, errB5}));
    EXPECT_TRUE(m_client->Quiet(300ms));
    EXPECT_FALSE(m_sim->WithInstrument([](CInstrument& i) { return i.m_bPowerOn; }));

    // Each fault acted once: the next runs are whole again.
    EXPECT_EQ(CodesOf(Run(power, 2)), (std::vector<uint8_t>{0xAB, 0xFB}));
    const auto run = Run(measure, 22);
    EXPECT_EQ(run.front(), bbOk);
    EXPECT_EQ(CodesOf(run).back(), 0xDB);
}

TEST_F(SimulatorTest, SilenceLeavesOneCommandUnanswered) {
    // Only the next A1 is silenced. A2 is still answered, and a later A1 gets its 1A answer.
    m_sim->SilenceNext(0xA1);
    m_client->Send(0xA1);
    m_client->Send(0xA2);
    EXPECT_EQ(m_client->ReadFrame(), (Bytes{0x24, 0x2A, 0x01, 0x01, 0x01, 0x2A}));
    EXPECT_TRUE(m_client->Quiet(300ms));
    m_client->Send(0xA1);
    EXPECT_EQ(CodesOf(m_client->ReadFrames(1)), (std::vector<uint8_t>{0x1A}));
}

TEST_F(SimulatorTest, GarbageGoesBetweenFramesAndNeverHoldsAStartByte) {
    m_sim->SetGarbage(200);
    m_client->Send(0xA2);
    m_client->Send(0xB5);
    EXPECT_EQ(m_client->ReadFrames(2), (std::vector<Bytes>{{0x24, 0x2A, 0x01, 0x01, 0x01, 0x2A},
                                                           {0x24, 0x5B, 0x01, 0x01, 0x01, 0x2A}}));
    // Two answers with 200 garbage bytes each give 400 stray bytes. None of them may be 0x24, or
    // the parser could take garbage for the start of a frame.
    EXPECT_EQ(m_client->Stray().size(), 400U);
    for (uint8_t b : m_client->Stray()) {
        ASSERT_NE(b, 0x24);
    }
}

TEST_F(SimulatorTest, CorruptionDamagesExactlyOneFrame) {
    struct Case {
        sim::Corruption how;
        Bytes damaged;
    };
    const Case cases[] = {
        {sim::Corruption::ChangeByte, {0x24, 0x5B, 0x01, 0x41, 0x01, 0x2A}},
        {sim::Corruption::NoEndByte, {0x24, 0x5B, 0x01, 0x01, 0x01, 0x00}},
        {sim::Corruption::DropByte, {0x24, 0x5B, 0x01, 0x01, 0x2A}},
    };
    const Bytes ack2a = {0x24, 0x2A, 0x01, 0x01, 0x01, 0x2A};
    const Bytes ack5b = {0x24, 0x5B, 0x01, 0x01, 0x01, 0x2A};
    for (const Case& c : cases) {
        // Aimed at 0x5b: the 0x2a before it passes untouched, and so does the next 0x5b.
        m_sim->CorruptNext(c.how, 0x5B);
        m_client->Send(0xA2);
        m_client->Send(0xB5);
        m_client->Send(0xB5);
        Bytes expected = ack2a;
        expected.insert(expected.end(), c.damaged.begin(), c.damaged.end());
        expected.insert(expected.end(), ack5b.begin(), ack5b.end());
        // Raw bytes are read by exact count, and the Quiet check that follows confirms nothing
        // extra was sent.
        EXPECT_EQ(m_client->Read(expected.size(), 5000ms), expected);
        EXPECT_TRUE(m_client->Quiet(200ms));
    }
}

TEST_F(SimulatorTest, HangUpEndsTheLineAndPlugsInANewOne) {
    char dir[] = "/tmp/quorix-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/com4";
    std::string error;
    ASSERT_TRUE(m_sim->CreateLink(link, &error)) << error;

    m_sim->HangUpOn(0xA1);
    m_client->Send(0xA1);
    // The program's end sees the hang-up: poll reports it and reading gives end of file or
    // an error, never an answer.
    pollfd p{m_client->Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
    uint8_t b = 0;
    EXPECT_LE(read(m_client->Fd(), &b, 1), 0);

    // The link already names the new line, which answers.
    std::array<char, 256> target{};
    // The zeroed array and the size minus one keep a terminating zero after whatever readlink
    // writes.
    ASSERT_GT(readlink(link.c_str(), target.data(), target.size() - 1), 0);
    EXPECT_EQ(std::string(target.data()), m_sim->DevicePath());
    CLineEnd again(link);
    ASSERT_TRUE(again.IsOpen());
    again.Send(0xA2);
    EXPECT_EQ(again.ReadFrame(), (Bytes{0x24, 0x2A, 0x01, 0x01, 0x01, 0x2A}));

    // And once more on demand.
    m_sim->HangUp();
    pollfd q{again.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&q, 1, 5000), 1);
    EXPECT_NE(q.revents & POLLHUP, 0);

    m_sim->Stop();
    // Stop removes the link. The rmdir that follows succeeds only because the folder is then
    // empty.
    EXPECT_NE(access(link.c_str(), F_OK), 0) << "the link is removed when serving stops";
    rmdir(dir);
}

TEST_F(SimulatorTest, ClosingAndReopeningTheLineNeitherHangsUpNorSpins) {
    m_client.reset();
    // RUSAGE_SELF counts every thread of the test process, including the serving thread. Less than
    // 250 ms of CPU time in 500 ms shows that it waits instead of polling a closed line.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(500ms);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto cpuMs = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 +
               (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
    };
    EXPECT_LT(cpuMs(after) - cpuMs(before), 250) << "the serving thread must sleep";

    // Reopening the same device and getting an answer shows that closing the client did not hang
    // up the line.
    CLineEnd again(m_sim->DevicePath());
    again.Send(0xA2);
    EXPECT_EQ(again.ReadFrame(), (Bytes{0x24, 0x2A, 0x01, 0x01, 0x01, 0x2A}));
}

TEST_F(SimulatorTest, PacedRunTakesSecondsAndCanBeStopped) {
    StartSimulator(false);
    const auto start = std::chrono::steady_clock::now();
    const auto frames = Run({0x01, 0x05, 0x02, 0x01, 0x01, 0x00, 0x14, 0x00, 0x14}, 22, 50s);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(frames.size(), 22U) << "a paced run ends within 50 s";
    EXPECT_EQ(CodesOf(frames).back(), 0xDB);
    // 20 progress frames at least 100 ms apart, after the preparation.
    EXPECT_GE(took, 2500ms);

    // Stopping in the middle of the next run returns promptly.
    m_client->Send(0xB2, {0x01, 0x05, 0x02, 0x01, 0x01, 0x00, 0x14, 0x00, 0x14});
    // Waiting for two frames makes sure the run is in progress when Stop is called.
    m_client->ReadFrames(2, 50s);
    const auto stopAt = std::chrono::steady_clock::now();
    m_sim->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 5s);
}

}  // namespace

namespace {

TEST(SimulatorSamples, RecordsOfNamedSitesTakeTurnsAndEachSiteHasEveryItem) {
    CInstrument instrument(sim::InstrumentOptions{true, 1, sim::LocalClock});
    // Records alternate between the two sites. Memo bytes 16 to 23 hold the site code and bytes 0
    // to 7 hold device code QX000001 or QX000002. Each site must receive items 1, 3, 4 and 5
    // across its 15 records.
    instrument.FillSampleRecords(30, {"BEIJIAO", "XISHAN"});
    ASSERT_EQ(instrument.m_records.size(), 30u);
    const std::array<uint8_t, 8> beijiao = sim::MemoCodes("BEIJIAO");
    const std::array<uint8_t, 8> xishan = sim::MemoCodes("XISHAN");
    const std::array<uint8_t, 8> device1 = sim::MemoCodes("QX000001");
    const std::array<uint8_t, 8> device2 = sim::MemoCodes("QX000002");
    std::array<std::set<uint8_t>, 2> items;
    for (std::size_t i = 0; i < 30; ++i) {
        const sim::Record& r = instrument.m_records[i];
        const bool first = i % 2 == 0;
        EXPECT_TRUE(
            std::equal(r.memos.begin() + 16, r.memos.end(), (first ? beijiao : xishan).begin()))
            << i;
        EXPECT_TRUE(
            std::equal(r.memos.begin(), r.memos.begin() + 8, (first ? device1 : device2).begin()))
            << i;
        items[first ? 0 : 1].insert(r.item);
    }
    EXPECT_EQ(items[0], (std::set<uint8_t>{1, 3, 4, 5}));
    EXPECT_EQ(items[1], (std::set<uint8_t>{1, 3, 4, 5}));
}

}  // namespace

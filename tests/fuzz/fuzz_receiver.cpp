// libFuzzer target for the response receiver.
//
// Input: one control byte, then the received byte stream. The stream is fed byte by byte;
// the control byte seeds the choice of where OnPortFrame calls fall between the bytes, where
// a handler runs a nested loop (feeding further bytes and calling OnPortFrame from inside the
// handler), where the line falls quiet (DropPartialFrame) and where the console zeroes the
// progress count. The line always falls quiet after the last byte.
//
// Checked, aborting on any violation:
// - the receiver never holds more than its 256 bytes;
// - the frames dispatched are exactly the frames of the stream whose code and length are in
//   the dispatch table, each once, in order, each with the payload bytes fed for it; the
//   frames are found by an independent whole-stream reading of the framing rules, in which a
//   frame cut by a quiet line is torn: so a whole frame held back behind a torn one is caught;
// - postFrame is called once per completed frame;
// - a handler's payload does not change while frames are handled in its nested loop;
// - each progress frame gets a count one above the previous, starting from 1 after a result
//   or a reset, and the count is 0 after each result.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "protocol/ResponseReceiver.h"

namespace {

#define FUZZ_CHECK(cond)                                                                 \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "invariant violated: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

using Bytes = std::vector<uint8_t>;

// The dispatch table as the instrument's protocol defines it: code, payload length, and how
// the handler receives the payload (whole, p0 alone, or not at all).
enum class Takes { Payload, P0, Nothing };
struct TableRow {
    uint8_t code;
    int length;
    Takes takes;
};
constexpr TableRow kTable[] = {
    {0x1a, 24, Takes::Payload}, {0x1b, 9, Takes::Payload},  {0x1c, 8, Takes::Payload},
    {0x2a, 1, Takes::Nothing},  {0x2c, 1, Takes::Nothing},  {0x2d, 1, Takes::Nothing},
    {0x3b, 1, Takes::Nothing},  {0x3c, 1, Takes::Nothing},  {0x3d, 1, Takes::Nothing},
    {0x4b, 1, Takes::Nothing},  {0x4c, 61, Takes::Payload}, {0x4d, 1, Takes::Nothing},
    {0x5b, 1, Takes::Nothing},  {0x6b, 1, Takes::Nothing},  {0xab, 1, Takes::P0},
    {0xbb, 1, Takes::P0},       {0xcb, 12, Takes::Payload}, {0xdb, 22, Takes::Payload},
    {0xeb, 1, Takes::P0},       {0xfb, 1, Takes::Nothing},
};

const TableRow* FindRow(uint8_t code) {
    for (const TableRow& row : kTable) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

struct Call {
    uint8_t code;
    Bytes payload;
    bool operator==(const Call&) const = default;
};

struct Reading {
    int completed = 0;        // frames completed, in the table or not
    std::vector<Call> calls;  // what the handler must see
};

// The framing rules read over the whole stream: a frame starts at a 0x24, is n + 5 bytes
// long with 1 <= n and n + 5 <= 256, and ends with 0x2A, and the line does not fall quiet
// inside it; after a frame the search goes on behind it, after a 0x24 that starts no frame
// it goes on at the next byte. gaps holds, in ascending order, the stream positions before
// which the line fell quiet; it ends with the stream's size (quiet after the last byte).
Reading ReadStream(std::span<const uint8_t> s, const std::vector<size_t>& gaps) {
    Reading r;
    size_t pos = 0;
    size_t segmentStart = 0;
    for (size_t segmentEnd : gaps) {
        pos = std::max(pos, segmentStart);
        for (;;) {
            while (pos < segmentEnd && s[pos] != 0x24) {
                ++pos;
            }
            if (pos >= segmentEnd) {
                break;
            }
            const size_t n = pos + 2 < segmentEnd ? s[pos + 2] : 1;
            if (pos + 2 < segmentEnd && (n == 0 || n + 5 > 256)) {
                ++pos;
                continue;
            }
            if (pos + n + 5 > segmentEnd || s[pos + n + 4] != 0x2A) {
                // Torn by the quiet line, or without its end byte.
                ++pos;
                continue;
            }
            ++r.completed;
            const uint8_t code = s[pos + 1];
            const TableRow* row = FindRow(code);
            if (row != nullptr && size_t(row->length) == n) {
                Call call{code, {}};
                if (row->takes == Takes::Payload) {
                    call.payload.assign(s.begin() + pos + 3, s.begin() + pos + 3 + n);
                } else if (row->takes == Takes::P0) {
                    call.payload.push_back(s[pos + 3]);
                }
                r.calls.push_back(call);
            }
            pos += n + 5;
        }
        segmentStart = segmentEnd;
    }
    return r;
}

class Harness : public CResponseHandler {
public:
    Harness(std::span<const uint8_t> stream, uint8_t control)
        : m_stream(stream), m_state(0x9E3779B9u ^ (uint32_t(control) * 0x01000193u)) {
        m_frameCallsEvery = (control & 0x03);  // 0: only at the end, 1: after every byte
        m_nestedLoops = (control & 0x04) != 0;
        m_resets = (control & 0x08) != 0;
        m_quietSpells = (control & 0x10) != 0;
    }

    void Run() {
        while (m_next < m_stream.size()) {
            FeedNext();
            if (ChooseFrameCall()) {
                ServeFrames();
            }
            if (m_resets && Random() % 97 == 0) {
                m_rx.ZeroProgressCount();
                m_modelCount = 0;
            }
        }
        ServeFrames();
        // The line falls quiet after the last byte: nothing whole may be held back now.
        Quiet();
        ServeFrames();
        FUZZ_CHECK(m_rx.PendingFrames() == 0);
        FUZZ_CHECK(m_rx.RxLength() == 0 || m_rx.IsFrameDone());

        const Reading expected = ReadStream(m_stream, m_gaps);
        FUZZ_CHECK(m_posts == expected.completed);
        FUZZ_CHECK(m_calls == expected.calls);
    }

    // CResponseHandler
    void OnConnectAck(std::span<const uint8_t> p) override { Handle(0x1a, p); }
    void OnParametersRead(std::span<const uint8_t> p) override { Handle(0x1b, p); }
    void OnHistoryIndexEntry(std::span<const uint8_t> p) override { Handle(0x1c, p); }
    void OnDisconnected() override { Handle(0x2a, {}); }
    void OnHistoryCleared() override { Handle(0x2c, {}); }
    void OnMemoSaved(MemoField field) override {
        Handle(field == MemoField::DeviceNumber ? 0x2d
               : field == MemoField::Tester     ? 0x3d
                                                : 0x4d,
               {});
    }
    void OnPrintDone() override { Handle(0x3b, {}); }
    void OnHistoryUpload() override { Handle(0x3c, {}); }
    void OnSaveDone() override { Handle(0x4b, {}); }
    void OnHistoryRecord(std::span<const uint8_t> p) override { Handle(0x4c, p); }
    void OnTitleScreen() override { Handle(0x5b, {}); }
    void OnPowerOff() override { Handle(0x6b, {}); }
    void OnPowerRamp(uint8_t p0) override { Handle(0xab, std::span(&p0, 1)); }
    void OnTestPreparing(uint8_t p0) override { Handle(0xbb, std::span(&p0, 1)); }
    void OnTestProgress(std::span<const uint8_t> p, int count) override {
        FUZZ_CHECK(count == m_modelCount + 1);
        FUZZ_CHECK(count == m_rx.ProgressCount());
        m_modelCount = count;
        Handle(0xcb, p);
    }
    void OnTestResult(std::span<const uint8_t> p) override {
        Handle(0xdb, p);
        // The receiver zeroes the count when this returns.
        m_modelCount = 0;
    }
    void OnPowerError(uint8_t p0) override { Handle(0xeb, std::span(&p0, 1)); }
    void OnPowerOutput() override { Handle(0xfb, {}); }

private:
    uint32_t Random() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }

    bool ChooseFrameCall() {
        switch (m_frameCallsEvery) {
            case 0:
                return false;
            case 1:
                return true;
            case 2:
                return Random() % 3 == 0;
            default:
                return Random() % 29 == 0;
        }
    }

    void FeedNext() {
        m_rx.OnPortRxChar(m_stream[m_next++]);
        FUZZ_CHECK(m_rx.RxLength() >= 0 && m_rx.RxLength() <= CResponseReceiver::kBufferSize);
        FUZZ_CHECK(m_rx.RxLength() == int(m_rx.RxBytes().size()));
        if (m_quietSpells && m_next < m_stream.size() && Random() % 23 == 0) {
            Quiet();
        }
    }

    // The line falls quiet before the next byte.
    void Quiet() {
        m_rx.DropPartialFrame();
        FUZZ_CHECK(m_rx.RxLength() == 0 || m_rx.IsFrameDone());
        if (m_gaps.empty() || m_gaps.back() != m_next) {
            m_gaps.push_back(m_next);
        }
    }

    // Serves the posted frame calls, as the event loop does.
    void ServeFrames() {
        while (m_waitingPosts > 0) {
            --m_waitingPosts;
            m_rx.OnPortFrame();
        }
        if (m_depth == 0) {
            FUZZ_CHECK(m_rx.ProgressCount() == m_modelCount);
        }
    }

    void Handle(uint8_t code, std::span<const uint8_t> payload) {
        m_calls.push_back({code, Bytes(payload.begin(), payload.end())});
        if (!m_nestedLoops || m_depth >= 3 || Random() % 4 != 0) {
            return;
        }
        // A nested event loop: more bytes arrive and frames are handled meanwhile.
        const Bytes copy(payload.begin(), payload.end());
        ++m_depth;
        const uint32_t bytes = Random() % 48;
        for (uint32_t i = 0; i < bytes && m_next < m_stream.size(); ++i) {
            FeedNext();
            if (ChooseFrameCall()) {
                ServeFrames();
            }
        }
        ServeFrames();
        --m_depth;
        FUZZ_CHECK(std::equal(payload.begin(), payload.end(), copy.begin(), copy.end()));
    }

    std::span<const uint8_t> m_stream;
    size_t m_next = 0;
    uint32_t m_state;
    int m_frameCallsEvery = 0;
    bool m_nestedLoops = false;
    bool m_resets = false;
    bool m_quietSpells = false;
    std::vector<size_t> m_gaps;  // stream positions before which the line fell quiet

    int m_depth = 0;
    int m_waitingPosts = 0;
    int m_posts = 0;
    int m_modelCount = 0;
    std::vector<Call> m_calls;
    CResponseReceiver m_rx{this, [this] {
                               ++m_waitingPosts;
                               ++m_posts;
                           }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    Harness harness(std::span(data + 1, size - 1), data[0]);
    harness.Run();
    return 0;
}

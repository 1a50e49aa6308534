// The download of the instrument's whole memory, without a port: a scripted instrument
// answers with literal frames through the real response receiver, and time is a clock the
// test moves to each deadline.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "protocol/MemoryDownload.h"
#include "protocol/ResponseReceiver.h"
#include "tests/protocol/DownloadFaults.h"
#include "tests/support/NullResponseHandler.h"

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<uint8_t>;
using End = CMemoryDownload::End;
using Scope = CMemoryDownload::Scope;

// Index entries: count, number, 2025-03-0N 08:05:07.
const std::vector<Bytes> kIndexOfThree = {
    {0x24, 0x1C, 0x08, 0x03, 0x01, 0x19, 0x03, 0x01, 0x08, 0x05, 0x07, 0x00, 0x2A},
    {0x24, 0x1C, 0x08, 0x03, 0x02, 0x19, 0x03, 0x02, 0x08, 0x05, 0x07, 0x00, 0x2A},
    {0x24, 0x1C, 0x08, 0x03, 0x03, 0x19, 0x03, 0x03, 0x08, 0x05, 0x07, 0x00, 0x2A},
};
// One entry, for tests where a single record is enough.
const std::vector<Bytes> kIndexOfOne = {
    {0x24, 0x1C, 0x08, 0x01, 0x01, 0x19, 0x03, 0x01, 0x08, 0x05, 0x07, 0x00, 0x2A},
};

// A stored record: grid impedance, 3 A, dual; Rx 0.5 kΩ, Zx 1 kΩ, Vx 2 V, Ix 3 A, φ 0,
// 45/55 Hz, memo codes 0, 2025-03-01 08:05:07.
const Bytes kRecordFrame = {0x24, 0x4C, 0x3D, 0x01, 0x05, 0x02, 0x00, 0x00, 0x00, 0x3F, 0x00,
                            0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE1, 0x43, 0x00, 0x80, 0x09,
                            0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x19, 0x03, 0x01, 0x08, 0x05, 0x07, 0x00, 0x2A};

// The same entry of a one-record index with its end byte lost.
const Bytes kDamagedEntry = {0x24, 0x1C, 0x08, 0x01, 0x01, 0x19, 0x03,
                             0x01, 0x08, 0x05, 0x07, 0x00, 0x00};

// The download reads time only through Fn(), so a test moves now by hand to each deadline and no
// real time passes.
class CClock {
public:
    CMemoryDownload::TimePoint now{std::chrono::hours(1)};
    std::function<CMemoryDownload::TimePoint()> Fn() {
        // The lambda captures this, so the clock must outlive the download; the fixture declares
        // m_clock first so it is destroyed last.
        return [this] { return now; };
    }
};

// The instrument at the far end: answers each request with literal frames unless a fault
// says otherwise.
class CScriptedInstrument final : public CMemoryDownload::Link {
public:
    // The receiver is held only to report its byte count through BytesReceived().
    explicit CScriptedInstrument(const CResponseReceiver& receiver) : m_receiver(receiver) {}

    // Frames queued in this order for each RequestIndex call.
    std::vector<Bytes> index;
    // The first N index entries sent lose their end byte, and the next N record requests go
    // unanswered; each count drops as it is used.
    int damagedIndexEntries = 0;
    int silencedRecordRequests = 0;
    // One-shot faults, cleared on the first record request.
    bool hangUpOnRecordRequest = false;
    bool cancelOnRecordRequest = false;
    // What IsLineUp reports; a test can clear it without telling the download.
    bool lineUp = true;

    // Every request in order: kIndexRequest for the index, otherwise the record number asked for.
    std::vector<int> requests;
    std::deque<Bytes> pending;  // frames on their way to the program
    // Raised inside a request and acted on by Play only after that request call has returned, so
    // the download is never re-entered from its own request.
    bool bLineJustLost = false;
    bool bCancelWanted = false;

    bool IsLineUp() const override { return lineUp; }
    uint64_t BytesReceived() const override { return m_receiver.BytesReceived(); }
    // The whole index is queued at once, and frames reach the download only when Play or the test
    // delivers them.
    void RequestIndex() override {
        requests.push_back(kIndexRequest);
        // Each frame is copied, so damaging it leaves index unchanged for a later Start.
        for (Bytes frame : index) {
            if (damagedIndexEntries > 0) {
                --damagedIndexEntries;
                // This overwrites the last byte, as in kDamagedEntry, so the receiver drops the
                // frame and the download never sees it.
                frame.back() = 0x00;
            }
            pending.push_back(frame);
        }
    }
    // A hang-up returns before anything is queued. A cancel still lets the answer be queued unless
    // the request is silenced, so a cancelled download can receive one late record.
    void RequestRecord(uint8_t number) override {
        requests.push_back(number);
        if (hangUpOnRecordRequest) {
            hangUpOnRecordRequest = false;
            lineUp = false;
            bLineJustLost = true;
            return;
        }
        if (cancelOnRecordRequest) {
            cancelOnRecordRequest = false;
            bCancelWanted = true;
        }
        if (silencedRecordRequests > 0) {
            --silencedRecordRequests;
            return;
        }
        // Every answered request gets the same record frame, whatever number was asked for.
        pending.push_back(kRecordFrame);
    }

private:
    const CResponseReceiver& m_receiver;
};

// Collects the record numbers kept, each progress report and each outcome.
class CRecorder final : public CMemoryDownload::Listener {
public:
    std::vector<int> kept;  // record numbers
    std::vector<std::pair<int, int>> progress;
    std::vector<CMemoryDownload::Outcome> finished;
    bool bRefuse = false;
    std::function<void()> onRecord;

    // Every record delivered is kRecordFrame, so these checks confirm that it decoded intact.
    // onRecord runs before the refusal, so a test can drop the line or cancel in the middle of a
    // record.
    bool OnRecord(const HistoryIndexEntry& entry, const StoredRecord& record) override {
        EXPECT_EQ(record.ZxOhms(), 1000.0F);
        EXPECT_EQ(record.f2DeciHertz, 550.0F);
        if (onRecord) {
            onRecord();
        }
        if (bRefuse) {
            // Refusing a record ends the download with End::NotKept, as
            // ARecordThatCannotBeKeptStopsTheDownload shows.
            return false;
        }
        kept.push_back(entry.number);
        return true;
    }
    void OnProgress(int done, int total) override { progress.emplace_back(done, total); }
    void OnFinished(const CMemoryDownload::Outcome& outcome) override {
        finished.push_back(outcome);
    }
};

// Hands the index entries and records the receiver dispatches to the download.
class CForwarder final : public CNullResponseHandler {
public:
    // This is set in the fixture body, because the receiver that refers to this forwarder is built
    // before the download.
    CMemoryDownload* pDownload = nullptr;
    int nTaken = 0;  // responses the download took

    // nTaken grows only when the download accepts the response.
    void OnHistoryIndexEntry(std::span<const uint8_t> payload) override {
        nTaken += pDownload->OnIndexEntry(*DecodeIndexEntry(payload)) ? 1 : 0;
    }
    void OnHistoryRecord(std::span<const uint8_t> payload) override {
        nTaken += pDownload->OnRecord(*DecodeRecord(payload)) ? 1 : 0;
    }
};

// 3000 ms is the wait for index entries and 2000 ms the wait for a record answer, as the deadlines
// checked below show.
constexpr CMemoryDownload::Timing kTiming{3000ms, 2000ms};

class MemoryDownloadTest : public testing::Test {
protected:
    MemoryDownloadTest()
        : m_receiver(&m_forwarder, nullptr),
          m_instrument(m_receiver),
          m_download(m_instrument, m_recorder, kTiming, m_clock.Fn()) {
        // This closes the loop from receiver to forwarder to download, and it must be done before
        // any frame is delivered.
        m_forwarder.pDownload = &m_download;
    }

    // Feeds the frame byte by byte, then calls OnPortFrame directly to dispatch whatever
    // completed.
    void Deliver(const Bytes& frame) {
        for (uint8_t b : frame) {
            m_receiver.OnPortRxChar(b);
        }
        m_receiver.OnPortFrame();
    }

    // Plays the conversation to its end: the line's events first, then the frames on their
    // way, and when nothing is on the line the clock moves to the next deadline.
    void Play(Scope scope = Scope::Everything) {
        // Start can end the download at once, for example with the line down, and then the loop
        // does not run.
        m_download.Start(scope);
        // The 1000-step cap turns a download that never ends into a failed assertion after the
        // loop rather than a hang.
        for (int step = 0; m_download.IsRunning() && step < 1000; ++step) {
            // Line loss comes first, then a cancel, then frames, and time last. A fault raised
            // during a request therefore acts before any answer, and the clock moves only when
            // nothing else can happen.
            if (m_instrument.bLineJustLost) {
                m_instrument.bLineJustLost = false;
                m_download.OnLineLost();
            } else if (m_instrument.bCancelWanted) {
                m_instrument.bCancelWanted = false;
                m_download.Cancel();
            } else if (!m_instrument.pending.empty()) {
                const Bytes frame = m_instrument.pending.front();
                m_instrument.pending.pop_front();
                Deliver(frame);
            } else {
                // A running download with nothing pending must have a deadline ahead of now;
                // otherwise this loop would spin without progress.
                ASSERT_TRUE(m_download.Deadline().has_value()) << "running without a time-out";
                ASSERT_GT(*m_download.Deadline(), m_clock.now);
                // Jumping exactly to the deadline makes Elapsed the sum of the waits that fell
                // due; for example, one silenced record costs 2000 ms.
                m_clock.now = *m_download.Deadline();
                m_download.OnTimer();
            }
        }
        ASSERT_FALSE(m_download.IsRunning());
        // A run reports exactly one outcome.
        ASSERT_EQ(m_recorder.finished.size(), 1u);
    }

    // The latest outcome, since a test may run several downloads.
    const CMemoryDownload::Outcome& Outcome() const { return m_recorder.finished.back(); }
    std::chrono::milliseconds Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now - m_start);
    }

    CClock m_clock;
    // Declared after m_clock so it copies an initialised time; Elapsed counts from here.
    const CMemoryDownload::TimePoint m_start = m_clock.now;
    CForwarder m_forwarder;
    CResponseReceiver m_receiver;
    CScriptedInstrument m_instrument;
    CRecorder m_recorder;
    CMemoryDownload m_download;
};

// Runs each row of DownloadFaults: the row sets the instrument's faults and gives the expected
// counts.
class MemoryDownloadFaults : public MemoryDownloadTest,
                             public testing::WithParamInterface<DownloadFault> {};

TEST_P(MemoryDownloadFaults, GiveTheirCounts) {
    const DownloadFault& fault = GetParam();
    // Only 0, 1 or 3 records are scripted, and the assertion below catches a row with any other
    // count.
    m_instrument.index = fault.records == 3   ? kIndexOfThree
                         : fault.records == 1 ? kIndexOfOne
                                              : std::vector<Bytes>{};
    ASSERT_EQ(static_cast<int>(m_instrument.index.size()), fault.records);
    m_instrument.damagedIndexEntries = fault.damagedIndexEntries;
    m_instrument.silencedRecordRequests = fault.silencedRecordRequests;
    m_instrument.hangUpOnRecordRequest = fault.hangUpOnRecordRequest;
    m_instrument.cancelOnRecordRequest = fault.cancelOnRecordRequest;

    Play();
    const CMemoryDownload::Outcome& outcome = Outcome();
    EXPECT_EQ(outcome.end, fault.end);
    EXPECT_EQ(outcome.downloaded, fault.downloaded);
    EXPECT_EQ(outcome.unanswered, fault.unanswered);
    EXPECT_EQ(outcome.NotListed(), fault.notListed);
    EXPECT_EQ(static_cast<int>(m_recorder.kept.size()), fault.added);
    EXPECT_EQ(m_instrument.requests, fault.requests);
    // Every record kept once, under its own number.
    EXPECT_EQ(m_recorder.kept, fault.numbers);
}

// Each instance is named after its row, for readable test output.
INSTANTIATE_TEST_SUITE_P(Table, MemoryDownloadFaults, testing::ValuesIn(DownloadFaults()),
                         [](const testing::TestParamInfo<DownloadFault>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MemoryDownloadTest, AnswersThatComeAtOnceNeverWaitForATimeOut) {
    m_instrument.index = kIndexOfThree;
    Play();
    // Every answer is queued before it is needed, so no deadline is ever reached and the clock
    // stays put.
    EXPECT_EQ(Elapsed(), 0ms);
    EXPECT_EQ(Outcome().index.size(), 3u);
    EXPECT_EQ(Outcome().index[2].number, 3);
    EXPECT_EQ(Outcome().index[2].date.day, 3);
    EXPECT_TRUE(Outcome().skipped.empty());
    // No progress while the index comes; then each record handled.
    EXPECT_EQ(m_recorder.progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
}

// Record 1 is requested at m_start with a 2000 ms wait. The first time-out repeats the request and
// waits until 4000 ms. The second gives up on record 1, asks for record 2 and reports progress 1
// of 3.
TEST_F(MemoryDownloadTest, EachTimeOutFallsDueAtItsWaitAndNotBefore) {
    m_instrument.index = kIndexOfThree;
    m_instrument.silencedRecordRequests = 2;
    m_download.Start();
    for (const Bytes& frame : kIndexOfThree) {
        Deliver(frame);
    }
    // Drops the copies that RequestIndex queued, since the test delivered the entries by hand.
    m_instrument.pending.clear();
    ASSERT_EQ(m_instrument.requests, (std::vector<int>{kIndexRequest, 1}));
    ASSERT_EQ(m_download.Deadline(), m_start + 2000ms);
    // A timer that fires early changes nothing.
    m_clock.now = m_start + 1999ms;
    m_download.OnTimer();
    EXPECT_EQ(m_instrument.requests.size(), 2u);
    m_clock.now = m_start + 2000ms;
    m_download.OnTimer();
    EXPECT_EQ(m_instrument.requests, (std::vector<int>{kIndexRequest, 1, 1}));
    EXPECT_EQ(m_download.Deadline(), m_start + 4000ms);
    // The repeated request unanswered too: skipped, the next one asked for.
    m_clock.now = m_start + 4000ms;
    m_download.OnTimer();
    EXPECT_EQ(m_instrument.requests, (std::vector<int>{kIndexRequest, 1, 1, 2}));
    EXPECT_EQ(m_recorder.progress.back(), (std::pair<int, int>{1, 3}));
}

// Entry 2 never comes, so the index wait restarts from the last entry: 2500 + 3000 = 5500 ms.
// Records are then asked for with entries 1 and 3 listed and one counted as not listed.
TEST_F(MemoryDownloadTest, AShortIndexWaitsItsWaitAfterTheLastEntry) {
    m_download.Start();
    Deliver(kIndexOfThree[0]);
    m_clock.now += 2500ms;
    Deliver(kIndexOfThree[2]);
    EXPECT_EQ(m_download.Deadline(), m_start + 5500ms);
    // The same entry again adds nothing.
    Deliver(kIndexOfThree[2]);
    m_clock.now = m_start + 5500ms;
    m_download.OnTimer();
    EXPECT_EQ(m_instrument.requests, (std::vector<int>{kIndexRequest, 1}));
    // The cancel ends the run so that an outcome exists to inspect.
    m_download.Cancel();
    EXPECT_EQ(Outcome().Listed(), 2);
    EXPECT_EQ(Outcome().NotListed(), 1);
}

// A time-out with the line down ends as LineLost rather than being read as an index with no
// entries.
TEST_F(MemoryDownloadTest, SilenceOnALineThatWentIsNoEmptyMemory) {
    m_download.Start();
    m_instrument.lineUp = false;  // the port went; nobody said so
    m_clock.now += 3000ms;
    m_download.OnTimer();
    ASSERT_FALSE(m_download.IsRunning());
    EXPECT_EQ(Outcome().end, End::LineLost);
}

// The outcome is reported during Start itself, before any request is sent.
TEST_F(MemoryDownloadTest, ALineDownAtTheStartSendsNothing) {
    m_instrument.lineUp = false;
    m_download.Start();
    EXPECT_FALSE(m_download.IsRunning());
    EXPECT_TRUE(m_instrument.requests.empty());
    EXPECT_EQ(Outcome().end, End::LineLost);
}

TEST_F(MemoryDownloadTest, ALineGoneBetweenRecordsCountsTheRestUnanswered) {
    m_instrument.index = kIndexOfThree;
    // lineUp stays true while kept is empty, so the line goes down during record 2. Record 2 is
    // still kept, and record 3 is never asked for but is counted as unanswered.
    m_recorder.onRecord = [this] { m_instrument.lineUp = m_recorder.kept.empty(); };
    Play();
    EXPECT_EQ(Outcome().end, End::LineLost);
    EXPECT_EQ(Outcome().downloaded, 2);
    EXPECT_EQ(Outcome().unanswered, 1);
    EXPECT_EQ(m_instrument.requests, (std::vector<int>{kIndexRequest, 1, 2}));
}

TEST_F(MemoryDownloadTest, ARecordThatCannotBeKeptStopsTheDownload) {
    m_instrument.index = kIndexOfThree;
    m_recorder.bRefuse = true;
    Play();
    EXPECT_EQ(Outcome().end, End::NotKept);
    EXPECT_EQ(Outcome().downloaded, 0);
    EXPECT_EQ(m_instrument.requests, (std::vector<int>{kIndexRequest, 1}));
}

// Record 1 still counts as downloaded, no request for record 2 follows, and no deadline is left
// behind.
TEST_F(MemoryDownloadTest, ACancelWhileARecordIsKeptSendsNothingMore) {
    m_instrument.index = kIndexOfThree;
    m_recorder.onRecord = [this] { m_download.Cancel(); };
    Play();
    EXPECT_EQ(Outcome().end, End::Cancelled);
    EXPECT_EQ(Outcome().downloaded, 1);
    EXPECT_EQ(m_recorder.kept, (std::vector<int>{1}));
    EXPECT_EQ(m_instrument.requests, (std::vector<int>{kIndexRequest, 1}));
    EXPECT_FALSE(m_download.Deadline().has_value());
}

// The stray record, the three entries and the stray entry make nTaken 5; the stray frames are
// accepted but change nothing.
TEST_F(MemoryDownloadTest, AnswersNotAskedForAreTakenButIgnored) {
    m_instrument.index = kIndexOfThree;
    m_download.Start();
    // A record while the index comes, and before any record request.
    Deliver(kRecordFrame);
    EXPECT_EQ(m_forwarder.nTaken, 1);
    for (const Bytes& frame : kIndexOfThree) {
        Deliver(frame);
    }
    m_instrument.pending.clear();
    // An index entry while the records are read.
    Deliver(kIndexOfOne[0]);
    EXPECT_EQ(m_forwarder.nTaken, 5);
    EXPECT_TRUE(m_recorder.kept.empty());
    EXPECT_TRUE(m_download.IsRunning());
}

// After the end both frames are refused, so nTaken keeps the 2 from the download's own entry and
// record.
TEST_F(MemoryDownloadTest, AfterTheEndTheConsoleGetsTheResponses) {
    m_instrument.index = kIndexOfOne;
    Play();
    Deliver(kRecordFrame);
    Deliver(kIndexOfOne[0]);
    EXPECT_EQ(m_forwarder.nTaken, 2) << "the one entry and the one record of the download";
    EXPECT_EQ(m_recorder.kept.size(), 1u);
}

// After a cancel the instrument still answers the record request that was out: that one
// answer is the download's for a record wait, and dropped; anything else is the console's.
TEST_F(MemoryDownloadTest, TheAnswerACancelLeftOutIsDroppedForOneRecordWait) {
    // The owed answer is taken only if it arrives before the 2000 ms record wait ends. Nothing is
    // taken at 2000 ms or later, or when the cancel came while the index was still arriving.
    struct Case {
        const char* name;
        bool recordAsked;  // cancelled while a record request was out, not while the index came
        std::chrono::milliseconds late;
        int taken;
    };
    const std::vector<Case> cases = {
        {"at once", true, 0ms, 1},
        {"just before the wait ends", true, 1999ms, 1},
        {"after the wait", true, 2000ms, 0},
        {"cancelled while the index came", false, 0ms, 0},
    };
    // The same fixture runs every case in turn, so each Start follows the previous case's Cancel.
    for (const Case& c : cases) {
        m_download.Start();
        if (c.recordAsked) {
            for (const Bytes& frame : kIndexOfThree) {
                Deliver(frame);
            }
            ASSERT_EQ(m_instrument.requests.back(), 1) << c.name;
        }
        m_instrument.pending.clear();  // the answer has not come yet
        m_download.Cancel();
        m_clock.now += c.late;
        m_forwarder.nTaken = 0;
        Deliver(kRecordFrame);
        EXPECT_EQ(m_forwarder.nTaken, c.taken) << c.name;
        Deliver(kRecordFrame);  // one answer was owed: this one is read by hand
        EXPECT_EQ(m_forwarder.nTaken, c.taken) << c.name;
        EXPECT_TRUE(m_recorder.kept.empty()) << c.name;
    }
}

TEST_F(MemoryDownloadTest, TheIndexAloneAsksForNoRecord) {
    m_instrument.index = kIndexOfThree;
    // IndexOnly ends as Complete once the index is in, without any record request.
    Play(Scope::IndexOnly);
    EXPECT_EQ(Outcome().end, End::Complete);
    EXPECT_EQ(Outcome().Listed(), 3);
    EXPECT_EQ(Outcome().downloaded, 0);
    EXPECT_EQ(Outcome().unanswered, 0);
    EXPECT_EQ(m_instrument.requests, (std::vector<int>{kIndexRequest}));
}

// The first run uses both silenced requests, so record 1 goes unanswered. The second Start is
// ignored, and the new run's counts start from zero.
TEST_F(MemoryDownloadTest, AStartWhileRunningIsIgnoredAndASecondDownloadStartsAfresh) {
    m_instrument.index = kIndexOfOne;
    m_instrument.silencedRecordRequests = 2;
    Play();
    EXPECT_EQ(Outcome().unanswered, 1);
    m_download.Start();
    m_download.Start();
    EXPECT_EQ(m_instrument.requests, (std::vector<int>{kIndexRequest, 1, 1, kIndexRequest}));
    while (!m_instrument.pending.empty()) {
        const Bytes frame = m_instrument.pending.front();
        m_instrument.pending.pop_front();
        Deliver(frame);
    }
    ASSERT_EQ(m_recorder.finished.size(), 2u);
    EXPECT_EQ(Outcome().downloaded, 1);
    EXPECT_EQ(Outcome().unanswered, 0);
    EXPECT_TRUE(Outcome().skipped.empty());
}

// The receiver drops the damaged entry, so after the 3000 ms index wait the download asks for the
// index again.
TEST_F(MemoryDownloadTest, ADamagedEntryIsNoEntry) {
    m_download.Start();
    Deliver(kDamagedEntry);
    EXPECT_EQ(m_forwarder.nTaken, 0);
    m_clock.now += 3000ms;
    m_download.OnTimer();
    EXPECT_EQ(m_instrument.requests, (std::vector<int>{kIndexRequest, kIndexRequest}));
}

}  // namespace

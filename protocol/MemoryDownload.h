#pragma once
// CMemoryDownload: the conversation that reads the instrument's whole memory, the same for
// the window and for quorix-cli. It asks for the index, then for each record the index
// names, one after the other:
//
// - The index is complete once entries for as many different records have come as they
//   announce. Otherwise it ends when no entry has come for the index wait; an index that
//   stopped short is kept, its records are read, and the outcome says how many it left out.
// - An instrument without records does not answer the index request: a wait in which no
//   byte at all came is an empty memory. Bytes without an entry were an index damaged on the
//   line: it is asked for once more, and damaged again the download ends (IndexDamaged),
//   never taken for an empty memory.
// - A record request without an answer within the record wait is sent once more; without an
//   answer again, the record is skipped (unanswered) and the next one asked for.
// - The line going away ends the download; the records not read by then count as
//   unanswered. Cancel ends it at once. What came before is the listener's; the answer to a
//   record request still out is the download's for one record wait, and dropped.
//
// No Qt and no port: the front end hands in the link to send through, the listener that
// takes the records, and the clock; it passes on the index entries and records received,
// a lost line, and time (OnTimer once Deadline has come).
//
// Threads: none of its own and no lock. Every call into it, and every call it makes into
// its link and listener, happens on the one thread that receives the responses: the
// window's UI thread, quorix-cli's only thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "protocol/Measurement.h"

class CMemoryDownload {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    struct Timing {
        std::chrono::milliseconds indexWait{3000};   // for the first entry and after each one
        std::chrono::milliseconds recordWait{2000};  // for the answer to each record request
    };

    // What the download needs of the line.
    class Link {
    public:
        virtual ~Link() = default;
        virtual bool IsLineUp() const = 0;
        // Bytes received so far, frames or not.
        virtual uint64_t BytesReceived() const = 0;
        virtual void RequestIndex() = 0;
        virtual void RequestRecord(uint8_t number) = 0;
    };

    enum class Scope {
        IndexOnly,  // the index alone
        Everything  // the index and every record it names
    };

    enum class End {
        Complete,      // every record the index named was asked for (some may be unanswered)
        Cancelled,     // Cancel
        LineLost,      // the line went away
        IndexDamaged,  // the index came damaged twice
        NotKept,       // the listener could not keep a record
    };

    struct Outcome {
        End end = End::Complete;
        std::vector<HistoryIndexEntry> index;  // one entry per record, in arrival order
        int announced = 0;   // records the instrument said it holds (the entries' count)
        int downloaded = 0;  // records received and kept
        int unanswered = 0;  // skipped after two requests, or not read before the line went
        std::vector<uint8_t> skipped;  // numbers of the records skipped after two requests

        int Listed() const { return static_cast<int>(index.size()); }
        // Records the instrument announced that the index left out (damaged on the line).
        int NotListed() const { return announced > Listed() ? announced - Listed() : 0; }
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        // A record has come; false when it cannot be kept (the download stops).
        virtual bool OnRecord(const HistoryIndexEntry& entry, const StoredRecord& record) = 0;
        // done of total records handled (downloaded or skipped): 0 once the index is complete,
        // then after each record but the last.
        virtual void OnProgress(int done, int total) = 0;
        // The download has ended; it is idle (and may be started again) by then.
        virtual void OnFinished(const Outcome& outcome) = 0;
    };

    CMemoryDownload(Link& link, Listener& listener, Timing timing,
                    std::function<TimePoint()> now = Clock::now);

    // Starts a download unless one runs.
    void Start(Scope scope = Scope::Everything);
    void Cancel();
    bool IsRunning() const { return m_phase != Phase::Idle; }
    // When the next time-out falls due: set whenever a download runs.
    std::optional<TimePoint> Deadline() const { return m_deadline; }

    // The responses. Each returns true when a download runs (the response is its own then,
    // also when it was not expected and is ignored), and for the answer to the record request
    // a cancel left out, within a record wait (it is dropped, not shown as if read by hand).
    bool OnIndexEntry(const HistoryIndexEntry& entry);
    bool OnRecord(const StoredRecord& record);
    // The line has gone away.
    void OnLineLost();
    // Time has passed: a deadline that has come is handled, an early call does nothing.
    void OnTimer();

private:
    enum class Phase { Idle, Index, Records };

    void RequestIndex();
    void IndexDone();
    void RequestCurrent();
    void Advance();
    void LoseLine();
    void Finish(End end);

    Link& m_link;
    Listener& m_listener;
    Timing m_timing;
    std::function<TimePoint()> m_now;

    Phase m_phase = Phase::Idle;
    Scope m_scope = Scope::Everything;
    unsigned m_nRun = 0;  // one more at every start and end: a callback may end the run
    std::optional<TimePoint> m_deadline;
    Outcome m_outcome;
    int m_nIndexRequests = 0;
    uint64_t m_nBytesAtRequest = 0;
    std::size_t m_nCurrent = 0;  // index position of the record asked for
    int m_nAttempt = 0;          // requests sent for it so far
    bool m_bAwaiting = false;    // a record request is out
    // Until when the answer to the record request out at a cancel is still this download's.
    std::optional<TimePoint> m_recordOwedUntil;
};

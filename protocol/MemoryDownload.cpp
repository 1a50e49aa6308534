/*
 * Runs the memory download as a small state machine: Idle, then Index, then Records. Start asks
 * for the index. Each entry arriving through OnIndexEntry adds to it until the announced count is
 * reached or OnTimer ends the wait. Records are then requested one index position at a time, with
 * one resend and then a skip. Every path ends in Finish, which reports to the listener. m_nRun
 * changes at each start and end, so code that calls out to the listener can tell afterwards
 * whether its run was ended or replaced during the call.
 */
#include "protocol/MemoryDownload.h"

#include <algorithm>
#include <utility>

CMemoryDownload::CMemoryDownload(Link& link, Listener& listener, Timing timing,
                                 std::function<TimePoint()> now)
    : m_link(link), m_listener(listener), m_timing(timing), m_now(std::move(now)) {}

void CMemoryDownload::Start(Scope scope) {
    if (IsRunning()) {
        return;
    }
    // A running download claims every record anyway, so any owed-record window left by a cancelled
    // run is cleared here.
    ++m_nRun;
    m_recordOwedUntil.reset();
    m_scope = scope;
    m_outcome = {};
    m_nIndexRequests = 0;
    m_nCurrent = 0;
    m_nAttempt = 0;
    m_bAwaiting = false;
    m_phase = Phase::Index;
    RequestIndex();
}

void CMemoryDownload::Cancel() {
    if (!IsRunning()) {
        return;
    }
    // Read before Finish, which clears m_bAwaiting. The window is set only if the listener's
    // OnFinished did not start a new run.
    const bool bOwed = m_phase == Phase::Records && m_bAwaiting;
    Finish(End::Cancelled);
    if (bOwed && !IsRunning()) {
        m_recordOwedUntil = m_now() + m_timing.recordWait;
    }
}

void CMemoryDownload::RequestIndex() {
    if (!m_link.IsLineUp()) {
        LoseLine();
        return;
    }
    ++m_nIndexRequests;
    // This snapshot lets OnTimer tell a silent instrument (empty memory) apart from one that sent
    // bytes without any valid entry.
    m_nBytesAtRequest = m_link.BytesReceived();
    m_link.RequestIndex();
    m_deadline = m_now() + m_timing.indexWait;
}

bool CMemoryDownload::OnIndexEntry(const HistoryIndexEntry& entry) {
    if (!IsRunning()) {
        return false;
    }
    if (m_phase != Phase::Index) {
        return true;  // a stray entry while the records are read
    }
    std::vector<HistoryIndexEntry>& index = m_outcome.index;
    m_outcome.announced = entry.stored;
    // Entries are matched by record number, so a repeated entry cannot complete the count. For
    // example, with 3 announced and entries 1, 1, 2 arriving, Listed is 2 and the index keeps
    // waiting.
    const bool known = std::any_of(index.begin(), index.end(), [&](const HistoryIndexEntry& e) {
        return e.number == entry.number;
    });
    if (!known) {
        index.push_back(entry);
    }
    if (m_outcome.Listed() >= m_outcome.announced) {
        IndexDone();
        return true;
    }
    m_deadline = m_now() + m_timing.indexWait;
    return true;
}

void CMemoryDownload::IndexDone() {
    if (m_scope == Scope::IndexOnly) {
        Finish(End::Complete);
        return;
    }
    m_phase = Phase::Records;
    // RequestCurrent may end the run through LoseLine or Finish, and the listener may even start a
    // new one. The run check skips a progress report for a run that is no longer this one.
    const unsigned run = m_nRun;
    RequestCurrent();
    if (run == m_nRun && IsRunning()) {
        m_listener.OnProgress(0, m_outcome.Listed());
    }
}

void CMemoryDownload::RequestCurrent() {
    m_bAwaiting = false;
    m_deadline.reset();
    if (m_nCurrent >= m_outcome.index.size()) {
        Finish(End::Complete);
        return;
    }
    if (!m_link.IsLineUp()) {
        LoseLine();
        return;
    }
    ++m_nAttempt;
    m_bAwaiting = true;
    m_link.RequestRecord(m_outcome.index[m_nCurrent].number);
    m_deadline = m_now() + m_timing.recordWait;
}

bool CMemoryDownload::OnRecord(const StoredRecord& record) {
    if (!IsRunning()) {
        // The instrument still answers the request a cancel left out: one record, dropped.
        const bool bOwed = m_recordOwedUntil && m_now() < *m_recordOwedUntil;
        m_recordOwedUntil.reset();
        return bOwed;
    }
    if (m_phase != Phase::Records || !m_bAwaiting) {
        return true;  // not asked for: a late answer, or one while the index comes
    }
    m_bAwaiting = false;
    m_deadline.reset();
    const unsigned run = m_nRun;
    ++m_outcome.downloaded;
    // The listener may cancel or restart from inside OnRecord, so the run is compared before
    // touching m_nCurrent.
    const bool kept = m_listener.OnRecord(m_outcome.index[m_nCurrent], record);
    if (run != m_nRun) {
        return true;  // the download ended while the record was kept
    }
    if (!kept) {
        --m_outcome.downloaded;
        Finish(End::NotKept);
        return true;
    }
    Advance();
    return true;
}

void CMemoryDownload::Advance() {
    ++m_nCurrent;
    m_nAttempt = 0;
    const unsigned run = m_nRun;
    RequestCurrent();
    if (run == m_nRun && IsRunning()) {
        m_listener.OnProgress(static_cast<int>(m_nCurrent), m_outcome.Listed());
    }
}

void CMemoryDownload::OnLineLost() {
    if (IsRunning()) {
        LoseLine();
    }
}

void CMemoryDownload::LoseLine() {
    // The records not read yet will not be.
    if (m_scope == Scope::Everything) {
        // The current position counts too, because its record was never received. For example,
        // with 5 indexed records at position 2, 3 are added.
        m_outcome.unanswered += static_cast<int>(m_outcome.index.size() - m_nCurrent);
    }
    Finish(End::LineLost);
}

void CMemoryDownload::OnTimer() {
    if (!IsRunning() || !m_deadline || m_now() < *m_deadline) {
        return;
    }
    m_deadline.reset();
    if (!m_link.IsLineUp()) {
        // Silence on a line that has gone is neither an empty memory nor a silent record.
        LoseLine();
        return;
    }
    if (m_phase == Phase::Index) {
        if (!m_outcome.index.empty()) {
            IndexDone();  // stopped short of its count: the records it named are read
        } else if (m_link.BytesReceived() == m_nBytesAtRequest) {
            Finish(End::Complete);  // nothing at all came: the memory is empty
        } else if (m_nIndexRequests < 2) {
            RequestIndex();
        } else {
            Finish(End::IndexDamaged);
        }
        return;
    }
    // m_nAttempt is 1 after the first request, so the first time-out resends and the second one
    // skips the record.
    if (m_nAttempt < 2) {
        RequestCurrent();
        return;
    }
    ++m_outcome.unanswered;
    m_outcome.skipped.push_back(m_outcome.index[m_nCurrent].number);
    Advance();
}

void CMemoryDownload::Finish(End end) {
    m_outcome.end = end;
    m_phase = Phase::Idle;
    m_deadline.reset();
    m_bAwaiting = false;
    ++m_nRun;
    // The listener may call Start from OnFinished, which resets m_outcome, so a copy is what gets
    // reported.
    const Outcome outcome = m_outcome;
    m_listener.OnFinished(outcome);
}

#include "app/archive/HistoryDownload.h"

#include <QDateTime>
#include <algorithm>

#include "archive/ArchiveKeeper.h"
#include "protocol/DeviceLink.h"

CHistoryDownload::CHistoryDownload(CDeviceLink* pLink, CArchiveKeeper* pKeeper, Timing timing,
                                   QObject* parent)
    : QObject(parent), m_pLink(pLink), m_pKeeper(pKeeper), m_timing(timing) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CHistoryDownload::OnTimeout);
}

void CHistoryDownload::Start() {
    if (IsRunning()) {
        return;
    }
    m_summary = {};
    m_numbers.clear();
    m_nStored = 0;
    m_nCurrent = 0;
    m_nAttempt = 0;
    m_phase = Phase::Index;
    if (m_pLink == nullptr || !m_pLink->IsPortOpen()) {
        m_summary.lineLost = true;
        Finish();
        return;
    }
    m_pLink->RequestHistoryIndex();
    m_timer.start(m_timing.indexQuietMs);
}

void CHistoryDownload::Cancel() {
    if (!IsRunning()) {
        return;
    }
    m_summary.cancelled = true;
    Finish();
}

bool CHistoryDownload::OnIndexEntry(const HistoryIndexEntry& entry) {
    if (m_phase == Phase::Idle) {
        return false;
    }
    if (m_phase != Phase::Index) {
        return true;  // a stray entry while records are read: nothing to do with it
    }
    m_nStored = entry.stored;
    if (std::find(m_numbers.begin(), m_numbers.end(), entry.number) == m_numbers.end()) {
        m_numbers.push_back(entry.number);
    }
    m_summary.total = static_cast<int>(m_numbers.size());
    emit Progress(0, std::max(m_nStored, m_summary.total));
    if (static_cast<int>(m_numbers.size()) >= m_nStored) {
        m_phase = Phase::Records;
        m_timer.stop();
        RequestCurrent();
    } else {
        m_timer.start(m_timing.indexQuietMs);
    }
    return true;
}

bool CHistoryDownload::OnRecord(const StoredRecord& record) {
    if (m_phase == Phase::Idle) {
        return false;
    }
    if (m_phase != Phase::Records || m_nCurrent >= m_numbers.size()) {
        return true;
    }
    m_timer.stop();
    std::vector<ArchiveEntry> one{
        EntryFromRecord(record, m_numbers[m_nCurrent], QDateTime::currentDateTimeUtc())};
    const ArchiveResult<CArchiveKeeper::BatchResult> stored = m_pKeeper->KeepAll(one);
    if (!stored) {
        // Nothing can keep it: stop rather than read on into the void.
        m_summary.storeFailed = true;
        Finish();
        return true;
    }
    ++m_summary.downloaded;
    m_summary.added += stored->added;
    Advance();
    return true;
}

void CHistoryDownload::OnTimeout() {
    if (m_phase == Phase::Index) {
        // The index ended short of its count (or the instrument holds nothing).
        m_summary.total = static_cast<int>(m_numbers.size());
        m_phase = Phase::Records;
        RequestCurrent();
        return;
    }
    if (m_phase != Phase::Records) {
        return;
    }
    if (m_nAttempt == 0) {
        m_nAttempt = 1;
        RequestCurrent();
        return;
    }
    ++m_summary.unanswered;
    Advance();
}

void CHistoryDownload::Advance() {
    ++m_nCurrent;
    m_nAttempt = 0;
    emit Progress(static_cast<int>(m_nCurrent), m_summary.total);
    RequestCurrent();
}

void CHistoryDownload::RequestCurrent() {
    if (m_nCurrent >= m_numbers.size()) {
        Finish();
        return;
    }
    if (m_pLink == nullptr || !m_pLink->IsPortOpen()) {
        m_summary.lineLost = true;
        m_summary.unanswered += static_cast<int>(m_numbers.size() - m_nCurrent);
        Finish();
        return;
    }
    m_pLink->ReadHistoryRecord(m_numbers[m_nCurrent]);
    m_timer.start(m_timing.recordTimeoutMs);
}

void CHistoryDownload::Finish() {
    m_timer.stop();
    m_phase = Phase::Idle;
    emit Finished(m_summary);
}

QString CHistoryDownload::SummaryText(const Summary& summary) {
    QString text =
        QStringLiteral("已下载 %1 条，%2 条无应答").arg(summary.downloaded).arg(summary.unanswered);
    text += QStringLiteral("（其中新增 %1 条）").arg(summary.added);
    if (summary.cancelled) {
        text = QStringLiteral("下载已取消。") + text;
    }
    if (summary.lineLost) {
        text += QStringLiteral("\n与仪器的连接已断开。");
    }
    if (summary.storeFailed) {
        text += QStringLiteral("\n记录无法存入档案，下载已停止。");
    }
    return text;
}

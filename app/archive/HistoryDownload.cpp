/*
 * Runs the download conversation on Qt by acting as both its link and its listener. As the link it
 * reports the line state and the byte count and sends requests through the device link; as the
 * listener it stores each record in the archive keeper and relays progress and the end as signals.
 * Start, Cancel, each response and each timer tick that reach the conversation are followed by
 * Rearm, which points the single-shot timer at the conversation's next deadline or stops it.
 * m_nAdded counts new archive entries for one download: it is reset in Start and copied into the
 * Summary at the end.
 */
#include "app/archive/HistoryDownload.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

#include "archive/ArchiveKeeper.h"
#include "protocol/DeviceLink.h"

// m_download is the last member declared, so the pointers, the byte counter and the timer already
// exist when it receives this object twice, once as link and once as listener; the Timing
// milliseconds become chrono durations here.
CHistoryDownload::CHistoryDownload(CDeviceLink* pLink, std::function<uint64_t()> bytesReceived,
                                   CArchiveKeeper* pKeeper, Timing timing, QObject* parent)
    : QObject(parent),
      m_pLink(pLink),
      m_bytesReceived(std::move(bytesReceived)),
      m_pKeeper(pKeeper),
      m_download(*this, *this,
                 {std::chrono::milliseconds(timing.indexQuietMs),
                  std::chrono::milliseconds(timing.recordTimeoutMs)}) {
    // Single-shot, because Rearm sets a fresh interval after every firing; the precise type keeps
    // the firing close to the computed deadline.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_download.OnTimer();
        Rearm();
    });
}

// A second Start while one runs is ignored, so the running download's count of added records is
// not reset.
void CHistoryDownload::Start() {
    if (IsRunning()) {
        return;
    }
    m_nAdded = 0;
    m_download.Start();
    Rearm();
}

void CHistoryDownload::Cancel() {
    m_download.Cancel();
    Rearm();
}

bool CHistoryDownload::OnIndexEntry(const HistoryIndexEntry& entry) {
    const bool bTaken = m_download.OnIndexEntry(entry);
    Rearm();
    return bTaken;
}

bool CHistoryDownload::OnRecord(const StoredRecord& record) {
    const bool bTaken = m_download.OnRecord(record);
    Rearm();
    return bTaken;
}

void CHistoryDownload::Rearm() {
    const auto deadline = m_download.Deadline();
    if (!deadline) {
        m_timer.stop();
        return;
    }
    // The conversation looks at the clock itself: a timer that fires early only comes again.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - CMemoryDownload::Clock::now());
    m_timer.start(static_cast<int>(std::max<long long>(left.count(), 0)));
}

bool CHistoryDownload::IsLineUp() const {
    return m_pLink != nullptr && m_pLink->IsPortOpen();
}

// Without a counter this reports 0 bytes.
uint64_t CHistoryDownload::BytesReceived() const {
    return m_bytesReceived ? m_bytesReceived() : 0;
}

void CHistoryDownload::RequestIndex() {
    m_pLink->RequestHistoryIndex();
}

void CHistoryDownload::RequestRecord(uint8_t number) {
    m_pLink->ReadHistoryRecord(number);
}

// Each record is kept as a one-entry batch, stamped with the current UTC time and its index
// number. stored->added counts only entries new to the archive, so a record already there adds 0.
bool CHistoryDownload::OnRecord(const HistoryIndexEntry& entry, const StoredRecord& record) {
    std::vector<ArchiveEntry> one{
        EntryFromRecord(record, entry.number, QDateTime::currentDateTimeUtc())};
    const ArchiveResult<CArchiveKeeper::BatchResult> stored = m_pKeeper->KeepAll(one);
    // Nothing can keep it: the download stops rather than read on into the void.
    if (!stored) {
        return false;
    }
    m_nAdded += stored->added;
    return true;
}

void CHistoryDownload::OnProgress(int done, int total) {
    emit Progress(done, total);
}

// Each flag compares the single end value, so at most one of cancelled, lineLost, storeFailed and
// indexDamaged is set.
void CHistoryDownload::OnFinished(const CMemoryDownload::Outcome& outcome) {
    m_timer.stop();
    Summary summary;
    summary.total = outcome.Listed();
    summary.downloaded = outcome.downloaded;
    summary.added = m_nAdded;
    summary.unanswered = outcome.unanswered;
    summary.notListed = outcome.NotListed();
    summary.cancelled = outcome.end == CMemoryDownload::End::Cancelled;
    summary.lineLost = outcome.end == CMemoryDownload::End::LineLost;
    summary.storeFailed = outcome.end == CMemoryDownload::End::NotKept;
    summary.indexDamaged = outcome.end == CMemoryDownload::End::IndexDamaged;
    emit Finished(summary);
}

// For example, 12 downloaded, 1 unanswered, 3 added and cancelled gives "下载已取消。已下载 12 条，1
// 条无应答（其中新增 3 条）", and each further problem appends its own line.
QString CHistoryDownload::SummaryText(const Summary& summary) {
    QString text = tr("已下载 %1 条，%2 条无应答").arg(summary.downloaded).arg(summary.unanswered);
    text += tr("（其中新增 %1 条）").arg(summary.added);
    if (summary.cancelled) {
        text = tr("下载已取消。") + text;
    }
    if (summary.notListed > 0) {
        text += tr("\n仪器的记录索引不完整：%1 条记录未列出，未能下载。").arg(summary.notListed);
    }
    if (summary.indexDamaged) {
        text += tr("\n仪器的记录索引两次传输出错，请检查连接。");
    }
    if (summary.lineLost) {
        text += tr("\n与仪器的连接已断开。");
    }
    if (summary.storeFailed) {
        text += tr("\n记录无法存入档案，下载已停止。");
    }
    return text;
}

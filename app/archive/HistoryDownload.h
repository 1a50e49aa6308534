#pragma once
// CHistoryDownload: reads every record the instrument holds into the archive. It requests
// the index (0xc1), then each record (0xc4) in turn; a record without an answer within the
// time-out is asked for once more and then skipped. No widgets: the archive controller
// shows the progress.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "protocol/Measurement.h"

class CArchiveKeeper;
class CDeviceLink;

class CHistoryDownload : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int indexQuietMs = 3000;     // the index is complete after this long without an entry
        int recordTimeoutMs = 2000;  // a record request unanswered this long is asked again
    };
    struct Summary {
        int total = 0;       // records in the index
        int downloaded = 0;  // records received and stored
        int added = 0;       // of them new to the archive
        int unanswered = 0;  // records skipped after a repeated request
        bool cancelled = false;
        bool lineLost = false;  // the port closed during the download
        bool storeFailed = false;
    };

    CHistoryDownload(CDeviceLink* pLink, CArchiveKeeper* pKeeper, Timing timing,
                     QObject* parent = nullptr);

    void Start();
    void Cancel();
    bool IsRunning() const { return m_phase != Phase::Idle; }

    // Responses while a download runs; false when none runs (the console takes them).
    bool OnIndexEntry(const HistoryIndexEntry& entry);
    bool OnRecord(const StoredRecord& record);

    // "已下载 N 条，M 条无应答" and what else the operator must know.
    static QString SummaryText(const Summary& summary);

signals:
    void Progress(int done, int total);
    void Finished(const CHistoryDownload::Summary& summary);

private:
    enum class Phase { Idle, Index, Records };
    void OnTimeout();
    void RequestCurrent();
    void Advance();
    void Finish();

    CDeviceLink* m_pLink;
    CArchiveKeeper* m_pKeeper;
    Timing m_timing;
    QTimer m_timer;
    Phase m_phase = Phase::Idle;
    int m_nStored = 0;               // the count the index entries announce
    std::vector<uint8_t> m_numbers;  // record numbers from the index, in order
    std::size_t m_nCurrent = 0;
    int m_nAttempt = 0;
    Summary m_summary;
};

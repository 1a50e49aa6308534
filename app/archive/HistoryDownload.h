#pragma once
// CHistoryDownload: 下载全部记录 in the window. It runs the one download conversation
// (protocol/MemoryDownload.h) from the Qt event loop: the requests go out through the device
// link, the responses come from the main window's handlers, a QTimer brings the time-outs,
// and every record is kept in the archive as it comes. No widgets: the archive controller
// shows the progress. Lives on the UI thread, as the conversation does.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "protocol/MemoryDownload.h"

class CArchiveKeeper;
class CDeviceLink;

class CHistoryDownload : public QObject,
                         private CMemoryDownload::Link,
                         private CMemoryDownload::Listener {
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
        int unanswered = 0;  // records skipped after a repeated request, or cut off by the line
        int notListed = 0;   // records the index announced but did not list (damaged)
        bool cancelled = false;
        bool lineLost = false;  // the port closed during the download
        bool storeFailed = false;
        bool indexDamaged = false;  // the index came damaged twice
    };

    // bytesReceived: the receiver's count of bytes received, by which a damaged index is
    // told from an empty memory.
    CHistoryDownload(CDeviceLink* pLink, std::function<uint64_t()> bytesReceived,
                     CArchiveKeeper* pKeeper, Timing timing, QObject* parent = nullptr);

    void Start();
    void Cancel();
    bool IsRunning() const { return m_download.IsRunning(); }

    // Responses while a download runs; false when none runs (the console takes them).
    bool OnIndexEntry(const HistoryIndexEntry& entry);
    bool OnRecord(const StoredRecord& record);

    // "已下载 N 条，M 条无应答" and what else the operator must know.
    static QString SummaryText(const Summary& summary);

signals:
    void Progress(int done, int total);
    void Finished(const CHistoryDownload::Summary& summary);

private:
    // Sets the timer for the conversation's next time-out.
    void Rearm();

    // CMemoryDownload::Link
    bool IsLineUp() const override;
    uint64_t BytesReceived() const override;
    void RequestIndex() override;
    void RequestRecord(uint8_t number) override;
    // CMemoryDownload::Listener
    bool OnRecord(const HistoryIndexEntry& entry, const StoredRecord& record) override;
    void OnProgress(int done, int total) override;
    void OnFinished(const CMemoryDownload::Outcome& outcome) override;

    CDeviceLink* m_pLink;
    std::function<uint64_t()> m_bytesReceived;
    CArchiveKeeper* m_pKeeper;
    QTimer m_timer;
    int m_nAdded = 0;
    CMemoryDownload m_download;
};

#pragma once
// CArchiveKeeper: what the program keeps measurements through. It stores each entry in the
// archive; when the archive is a PostgreSQL server that cannot be reached, it keeps the
// entries in a local queue file instead, says so once, and sends them when the server is
// back (each entry has a unique key, so a resend after a half-finished one stores nothing
// twice). Qt Core only; the window shows the notices.

#include <QString>
#include <functional>
#include <memory>

#include "archive/Archive.h"

class CArchiveKeeper {
public:
    // target: the archive (file or postgresql:// URL); queueFolder: where the queue of a
    // server archive lives (archive-queue.sqlite).
    CArchiveKeeper(QString target, QString queueFolder);
    ~CArchiveKeeper();

    // Opens the archive. A server that cannot be reached is not a failure: the keeper starts
    // offline and queues. A failure when nothing can keep measurements.
    ArchiveStatus Open();

    // The archive, or null while the server is away.
    CArchive* Archive() const { return m_pArchive.get(); }
    const QString& Target() const { return m_target; }
    bool IsOffline() const { return m_bOffline; }
    // Entries waiting in the queue.
    ArchiveResult<qint64> Pending();

    // Stores the entry in the archive, or in the queue while the server is away. A failure
    // when it could be stored nowhere (also told to the notice).
    ArchiveStatus Keep(ArchiveEntry& entry);
    // Stores entries in one go (a download); counts of added and already known entries.
    struct BatchResult {
        int added = 0;
        int known = 0;
    };
    ArchiveResult<BatchResult> KeepAll(std::vector<ArchiveEntry>& entries);

    // While offline: tries the server again and sends what the queue holds. Succeeds when
    // the keeper is online afterwards.
    ArchiveStatus Reconnect();

    // Tells the operator what happened: the server gone (once per outage), back again, or a
    // write that failed.
    std::function<void(const QString&)> m_fnNotice;

private:
    bool IsServer() const { return IsPostgresTarget(m_target); }
    ArchiveStatus OpenQueue();
    void GoOffline(const QString& why);
    ArchiveStatus SendQueue();
    void Notice(const QString& text);

    QString m_target;
    QString m_queueFolder;
    std::unique_ptr<CArchive> m_pArchive;
    std::unique_ptr<CArchive> m_pQueue;
    bool m_bOffline = false;
};

#pragma once
// CArchiveKeeper: what the program keeps measurements through. It stores each entry in the
// archive. When the archive is a PostgreSQL server that cannot be reached, or that refuses a
// write while reachable, it keeps the entries in a local queue that belongs to that server
// (one queue file per server, named for it without any password), says so, and sends them
// there, and only there, when the server takes them again (each entry has a unique key, so
// a resend after a half-finished one stores nothing twice). A server that refuses the user,
// the role or the encrypted connection is an error, not an outage. Qt Core only; the window
// and quorix-cli show the notices. Used from one thread.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "archive/Archive.h"

class CArchiveKeeper {
public:
    // target: the archive (file or postgresql:// URL); queueFolder: where the queues of
    // server archives live (a private folder).
    CArchiveKeeper(QString target, QString queueFolder);
    ~CArchiveKeeper();

    // Opens the archive. A server that cannot be reached is not a failure: the keeper starts
    // offline and queues. A failure when nothing can keep measurements, or when the server
    // refuses the user, the role or the encrypted connection.
    ArchiveStatus Open();

    // The archive, or null while the server is away.
    CArchive* Archive() const { return m_pArchive.get(); }
    const QString& Target() const { return m_target; }
    // The target as it may be shown (without a password).
    QString ShownTarget() const { return ShownArchiveTarget(m_target); }
    bool IsOffline() const { return m_bOffline; }
    // Entries waiting in this server's queue.
    ArchiveResult<qint64> Pending();
    const QString& QueueFolder() const { return m_queueFolder; }
    // The queue (for tests and tools); null for a file archive or before it is needed.
    CArchive* Queue() const { return m_pQueue.get(); }

    // Stores the entry in the archive, or in the queue while the server is away or refuses
    // it. A failure when it could be stored nowhere (also told to the notice).
    ArchiveStatus Keep(ArchiveEntry& entry);
    // Stores entries in one go (a download). added and known count what the archive took
    // and already had; queued what waits in the queue instead, with refusal holding the
    // server's reason when it refused them while reachable.
    struct BatchResult {
        int added = 0;
        int known = 0;
        int queued = 0;
        std::optional<ArchiveError> refusal;
    };
    ArchiveResult<BatchResult> KeepAll(std::vector<ArchiveEntry>& entries);

    // Tries the server again when it is away, and sends what its queue holds. Succeeds when
    // the queue is empty afterwards.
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
    ArchiveResult<BatchResult> QueueAll(std::vector<ArchiveEntry>& entries);

    QString m_target;
    QString m_queueFolder;
    std::unique_ptr<CArchive> m_pArchive;
    std::unique_ptr<CArchive> m_pQueue;
    bool m_bOffline = false;
};

// The queue file of a server archive in folder: archive-queue-<digest of the target without
// its password>.sqlite.
QString QueueFileFor(const QString& folder, const QString& target);

// The measurements waiting in the queues of a folder, for each server (shown without a
// password), largest first; the queue of an earlier version, whose server is not known, is
// listed under its file.
struct WaitingQueue {
    QString server;
    qint64 count = 0;
};
std::vector<WaitingQueue> WaitingQueues(const QString& folder);

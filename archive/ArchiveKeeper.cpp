/*
 * Keeps measurements for one archive target and, for a server, covers outages with a local SQLite
 * queue file. The queue file's name is derived from the target, and the file records which server
 * it belongs to. Open, KeepAll and Reconnect decide between the archive and the queue. A server
 * failure either takes the keeper offline or, when the server refused the write, is kept as a
 * refusal; in both cases the entries go to the queue. SendQueue moves queued entries to the server
 * in chunks and removes each chunk from the queue only after the server has accepted it.
 * m_bOffline makes sure each outage is announced once through the optional notice callback.
 */
#include "archive/ArchiveKeeper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

#include "archive/ArchiveFailure.h"

namespace {

// Entries per upload step. Each chunk is one InsertAll on the server and one Remove on the queue.
constexpr int kQueueChunk = 500;
constexpr const char* kQueuePrefix = "archive-queue-";

// Which server a queue file belongs to, kept inside it for listing (without a password).
ArchiveStatus MarkQueue(const CArchive& queue, const QString& server) {
    QSqlQuery q(QSqlDatabase::database(queue.ConnectionName(), false));
    // A power cut must not take the last queued measurements with it.
    if (!q.exec(QStringLiteral("PRAGMA synchronous=FULL")) ||
        !q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS queue_server (server TEXT NOT NULL)")) ||
        !q.exec(QStringLiteral("SELECT COUNT(*) FROM queue_server")) || !q.next()) {
        return Failure(QCoreApplication::translate("CArchiveKeeper", "无法打开本机暂存档案"),
                       q.lastError());
    }
    // The server is written only into an empty table, so the first server named stays in the file.
    if (q.value(0).toInt() == 0) {
        q.prepare(QStringLiteral("INSERT INTO queue_server (server) VALUES (?)"));
        q.addBindValue(server);
        if (!q.exec()) {
            return Failure(QCoreApplication::translate("CArchiveKeeper", "无法打开本机暂存档案"),
                           q.lastError());
        }
    }
    return {};
}

}  // namespace

// The same shown target always maps to the same file. Its name is the prefix plus the first 16 hex
// digits of the SHA-256 of that text, then ".sqlite".
QString QueueFileFor(const QString& folder, const QString& target) {
    const QByteArray digest =
        QCryptographicHash::hash(ShownArchiveTarget(target).toUtf8(), QCryptographicHash::Sha256);
    return QDir(folder).filePath(QString::fromLatin1(kQueuePrefix) +
                                 QString::fromLatin1(digest.toHex().left(16)) +
                                 QStringLiteral(".sqlite"));
}

std::vector<WaitingQueue> WaitingQueues(const QString& folder) {
    std::vector<WaitingQueue> waiting;
    const QStringList files = QDir(folder).entryList(
        {QString::fromLatin1(kQueuePrefix) + QStringLiteral("*.sqlite")}, QDir::Files);
    for (const QString& name : files) {
        // Every matching file is opened in turn and closed at the end of its iteration.
        ArchiveResult<std::unique_ptr<CArchive>> queue =
            CArchive::Open(QDir(folder).filePath(name));
        if (!queue) {
            continue;
        }
        const ArchiveResult<qint64> count = (*queue)->Count();
        QSqlQuery q(QSqlDatabase::database((*queue)->ConnectionName(), false));
        // A file that cannot be opened, counted or read, or that has no queued entries or no
        // server row, is not listed.
        if (!count || *count == 0 || !q.exec(QStringLiteral("SELECT server FROM queue_server")) ||
            !q.next()) {
            continue;
        }
        waiting.push_back({q.value(0).toString(), *count});
    }
    // The single queue of earlier versions did not say whose its measurements were: they
    // are not sent anywhere, but told, so that none is forgotten.
    const QString legacy = QDir(folder).filePath(QStringLiteral("archive-queue.sqlite"));
    if (QFileInfo::exists(legacy)) {
        if (ArchiveResult<std::unique_ptr<CArchive>> queue = CArchive::Open(legacy)) {
            const ArchiveResult<qint64> count = (*queue)->Count();
            if (count && *count > 0) {
                waiting.push_back(
                    {QCoreApplication::translate("CArchiveKeeper", "（服务器未知：%1）")
                         .arg(legacy),
                     *count});
            }
        }
    }
    // The queue holding the most entries comes first.
    std::sort(waiting.begin(), waiting.end(),
              [](const WaitingQueue& a, const WaitingQueue& b) { return a.count > b.count; });
    return waiting;
}

CArchiveKeeper::CArchiveKeeper(QString target, QString queueFolder)
    : m_target(std::move(target)), m_queueFolder(std::move(queueFolder)) {}

CArchiveKeeper::~CArchiveKeeper() = default;

// The callback may be left unset. In that case notices are dropped.
void CArchiveKeeper::Notice(const QString& text) {
    if (m_fnNotice) {
        m_fnNotice(text);
    }
}

ArchiveStatus CArchiveKeeper::OpenQueue() {
    // Opening is done only once. Later calls reuse the open queue.
    if (m_pQueue) {
        return {};
    }
    ArchiveResult<std::unique_ptr<CArchive>> queue =
        CArchive::Open(QueueFileFor(m_queueFolder, m_target));
    // A queue that opens but cannot be marked is not kept.
    ArchiveStatus marked = queue ? MarkQueue(**queue, ShownTarget()) : ArchiveStatus(queue.Error());
    if (!marked) {
        Notice(QCoreApplication::translate("CArchiveKeeper", "无法打开本机暂存档案：%1")
                   .arg(marked.ErrorText()));
        return marked;
    }
    m_pQueue = std::move(*queue);
    return {};
}

ArchiveStatus CArchiveKeeper::Open() {
    ArchiveResult<std::unique_ptr<CArchive>> archive = CArchive::Open(m_target);
    // A local archive has no queue: any failure to open it is returned as is.
    if (!IsServer()) {
        if (!archive) {
            return archive.Error();
        }
        m_pArchive = std::move(*archive);
        return {};
    }
    // Only a server that cannot be reached is waited for.
    if (!archive && archive.Fault() != ArchiveFault::ServerAway) {
        return archive.Error();
    }
    // A server archive has its queue at hand: entries of an earlier outage may wait.
    const ArchiveStatus queue = OpenQueue();
    if (!archive) {
        if (!queue) {
            return queue;
        }
        // Open counts as a success while offline: KeepAll will queue entries until Reconnect
        // succeeds.
        GoOffline(archive.ErrorText());
        return {};
    }
    m_pArchive = std::move(*archive);
    if (queue) {
        (void)SendQueue();
    }
    return {};
}

void CArchiveKeeper::GoOffline(const QString& why) {
    // The archive is dropped on every call, but the notice is given only at the start of an
    // outage.
    m_pArchive.reset();
    if (m_bOffline) {
        return;
    }
    m_bOffline = true;
    Notice(QCoreApplication::translate(
               "CArchiveKeeper",
               "与档案服务器 %1 的连接已断开（%2）。\n测量先保存在本机，连接恢复后自动上传。")
               .arg(ShownTarget(), why.trimmed()));
}

ArchiveResult<qint64> CArchiveKeeper::Pending() {
    // Without an open queue, Pending reports zero waiting entries.
    return m_pQueue ? m_pQueue->Count() : ArchiveResult<qint64>(0);
}

ArchiveStatus CArchiveKeeper::Keep(ArchiveEntry& entry) {
    std::vector<ArchiveEntry> one{entry};
    const ArchiveResult<BatchResult> result = KeepAll(one);
    // A queued entry comes back with id 0, because QueueAll clears the queue's ids.
    entry.id = one.front().id;
    return result ? ArchiveStatus() : ArchiveStatus(result.Error());
}

ArchiveResult<CArchiveKeeper::BatchResult> CArchiveKeeper::KeepAll(
    std::vector<ArchiveEntry>& entries) {
    std::optional<ArchiveError> refusal;
    if (m_pArchive) {
        const ArchiveResult<int> added = m_pArchive->InsertAll(entries);
        if (added) {
            // Entries that InsertAll did not add are counted as the second field. For example, 10
            // entries of which 8 are added give {8, 2, 0}.
            return BatchResult{*added, static_cast<int>(entries.size()) - *added, 0, {}};
        }
        if (!IsServer()) {
            Notice(QCoreApplication::translate("CArchiveKeeper", "测量未能存入档案：%1")
                       .arg(added.ErrorText()));
            return added.Error();
        }
        // An archive that can no longer be used is treated like an unreachable server, even when
        // the fault is of another kind.
        if (added.Fault() == ArchiveFault::ServerAway || !m_pArchive->IsUsable()) {
            GoOffline(added.ErrorText());
        } else {
            // Reachable, but it refused (a privilege, a constraint): kept here, not lost.
            refusal = added.Error();
        }
    }
    // Reached when there is no local archive to write to. Entries are queued only for a server.
    if (!IsServer()) {
        return Failure(QCoreApplication::translate("CArchiveKeeper", "测量未能存入档案"));
    }
    ArchiveResult<BatchResult> queued = QueueAll(entries);
    if (queued && refusal) {
        queued->refusal = refusal;
        const ArchiveResult<qint64> waiting = Pending();
        Notice(QCoreApplication::translate(
                   "CArchiveKeeper",
                   "档案服务器 %1 拒绝写入（%2）。\n%3 条测量保存在本机，等待上传到该服务器。")
                   .arg(ShownTarget(), refusal->text)
                   .arg(waiting ? *waiting : queued->queued));
    }
    return queued;
}

ArchiveResult<CArchiveKeeper::BatchResult> CArchiveKeeper::QueueAll(
    std::vector<ArchiveEntry>& entries) {
    if (const ArchiveStatus queue = OpenQueue(); !queue) {
        return queue.Error();
    }
    const ArchiveResult<int> queued = m_pQueue->InsertAll(entries);
    // Ids of the queue mean nothing outside it.
    for (ArchiveEntry& e : entries) {
        // Ids are cleared even when the insert fails, so no caller keeps a queue id.
        e.id = 0;
    }
    if (!queued) {
        Notice(QCoreApplication::translate("CArchiveKeeper", "测量未能存入本机暂存档案：%1")
                   .arg(queued.ErrorText()));
        return queued.Error();
    }
    return BatchResult{0, static_cast<int>(entries.size()) - *queued, *queued, {}};
}

ArchiveStatus CArchiveKeeper::SendQueue() {
    if (!m_pArchive) {
        return Failure(QCoreApplication::translate("CArchiveKeeper", "档案服务器暂时无法连接"), {},
                       ArchiveFault::ServerAway);
    }
    if (!m_pQueue) {
        return {};
    }
    int sent = 0;
    for (;;) {
        ArchiveResult<std::vector<ArchiveEntry>> chunk =
            m_pQueue->Fetch({}, {ArchiveSortKey::MeasuredAt, false}, 0, kQueueChunk);
        if (!chunk) {
            Notice(QCoreApplication::translate("CArchiveKeeper", "本机暂存档案无法读取：%1")
                       .arg(chunk.ErrorText()));
            return chunk.Error();
        }
        if (chunk->empty()) {
            break;
        }
        std::vector<qint64> queueIds;
        for (ArchiveEntry& e : *chunk) {
            queueIds.push_back(e.id);
            e.id = 0;
        }
        // The server commits first; a program stopped between the two steps sends the chunk
        // again next time, and the entry keys let the server skip what it has.
        if (const ArchiveResult<int> added = m_pArchive->InsertAll(*chunk); !added) {
            if (added.Fault() == ArchiveFault::ServerAway || !m_pArchive->IsUsable()) {
                // Clearing the flag first makes GoOffline announce this outage again.
                m_bOffline = false;  // it was back a moment: a new outage, told again
                GoOffline(added.ErrorText());
            } else {
                Notice(QCoreApplication::translate("CArchiveKeeper", "暂存的测量未能上传到 %1：%2")
                           .arg(ShownTarget(), added.ErrorText()));
            }
            return added.Error();
        }
        // If this removal fails after the server has committed, the next send repeats the chunk,
        // and the server skips it by its entry keys.
        if (const ArchiveStatus removed = m_pQueue->Remove(queueIds); !removed) {
            Notice(QCoreApplication::translate("CArchiveKeeper", "本机暂存档案无法更新：%1")
                       .arg(removed.ErrorText()));
            return removed;
        }
        sent += static_cast<int>(chunk->size());
    }
    // Says nothing when the keeper was online and the queue was already empty.
    if (m_bOffline || sent > 0) {
        Notice(QCoreApplication::translate("CArchiveKeeper",
                                           "档案服务器已连接，%1 条暂存的测量已上传。")
                   .arg(sent));
    }
    m_bOffline = false;
    return {};
}

ArchiveStatus CArchiveKeeper::Reconnect() {
    if (!IsServer()) {
        return m_pArchive ? ArchiveStatus()
                          : ArchiveStatus(Failure(
                                QCoreApplication::translate("CArchiveKeeper", "档案没有打开")));
    }
    // A live connection only needs to flush the queue. Otherwise the old connection is dropped and
    // opened anew.
    if (m_pArchive && m_pArchive->IsUsable()) {
        return SendQueue();
    }
    m_pArchive.reset();
    ArchiveResult<std::unique_ptr<CArchive>> archive = CArchive::Open(m_target);
    // A failed reopen returns its error without a notice. The keeper is already offline, since
    // m_pArchive was reset above.
    if (!archive) {
        return archive.Error();
    }
    m_pArchive = std::move(*archive);
    if (const ArchiveStatus queue = OpenQueue(); !queue) {
        return queue;
    }
    return SendQueue();
}

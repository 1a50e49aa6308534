#include "archive/ArchiveKeeper.h"

#include <QDir>

#include "archive/ArchiveFailure.h"

namespace {
constexpr int kQueueChunk = 500;
}

CArchiveKeeper::CArchiveKeeper(QString target, QString queueFolder)
    : m_target(std::move(target)), m_queueFolder(std::move(queueFolder)) {}

CArchiveKeeper::~CArchiveKeeper() = default;

void CArchiveKeeper::Notice(const QString& text) {
    if (m_fnNotice) {
        m_fnNotice(text);
    }
}

ArchiveStatus CArchiveKeeper::OpenQueue() {
    if (m_pQueue) {
        return {};
    }
    ArchiveResult<std::unique_ptr<CArchive>> queue =
        CArchive::Open(QDir(m_queueFolder).filePath(QStringLiteral("archive-queue.sqlite")));
    if (!queue) {
        Notice(QStringLiteral("无法打开本机暂存档案：%1").arg(queue.ErrorText()));
        return Failure(QStringLiteral("无法打开本机暂存档案"), queue.ErrorText());
    }
    m_pQueue = std::move(*queue);
    return {};
}

ArchiveStatus CArchiveKeeper::Open() {
    ArchiveResult<std::unique_ptr<CArchive>> archive = CArchive::Open(m_target);
    if (archive) {
        m_pArchive = std::move(*archive);
    }
    if (!IsServer()) {
        return archive ? ArchiveStatus() : ArchiveStatus(archive.Error());
    }
    // A server archive always has its queue at hand: entries of an earlier outage may wait.
    if (const ArchiveStatus queue = OpenQueue(); !queue) {
        return m_pArchive ? ArchiveStatus() : queue;
    }
    if (!m_pArchive) {
        GoOffline(archive.ErrorText());
        return {};
    }
    (void)SendQueue();
    return {};
}

void CArchiveKeeper::GoOffline(const QString& why) {
    m_pArchive.reset();
    if (m_bOffline) {
        return;
    }
    m_bOffline = true;
    Notice(
        QStringLiteral("与档案服务器的连接已断开（%1）。\n测量先保存在本机，连接恢复后自动上传。")
            .arg(why.trimmed()));
}

ArchiveResult<qint64> CArchiveKeeper::Pending() {
    return m_pQueue ? m_pQueue->Count() : ArchiveResult<qint64>(0);
}

ArchiveStatus CArchiveKeeper::Keep(ArchiveEntry& entry) {
    std::vector<ArchiveEntry> one{entry};
    const ArchiveResult<BatchResult> result = KeepAll(one);
    entry.id = one.front().id;
    return result ? ArchiveStatus() : ArchiveStatus(result.Error());
}

ArchiveResult<CArchiveKeeper::BatchResult> CArchiveKeeper::KeepAll(
    std::vector<ArchiveEntry>& entries) {
    const auto counts = [&entries](int added) {
        return BatchResult{added, static_cast<int>(entries.size()) - added};
    };
    if (m_pArchive) {
        const ArchiveResult<int> added = m_pArchive->InsertAll(entries);
        if (added) {
            return counts(*added);
        }
        if (!IsServer() || m_pArchive->IsUsable()) {
            // The archive is there but refused the write: nothing to fall back on.
            Notice(QStringLiteral("测量未能存入档案：%1").arg(added.ErrorText()));
            return added.Error();
        }
        GoOffline(added.ErrorText());
    }
    if (!IsServer()) {
        return Failure(QStringLiteral("测量未能存入档案"));
    }
    if (const ArchiveStatus queue = OpenQueue(); !queue) {
        return queue.Error();
    }
    const ArchiveResult<int> queued = m_pQueue->InsertAll(entries);
    // Ids of the queue mean nothing outside it.
    for (ArchiveEntry& e : entries) {
        e.id = 0;
    }
    if (!queued) {
        Notice(QStringLiteral("测量未能存入本机暂存档案：%1").arg(queued.ErrorText()));
        return queued.Error();
    }
    return counts(*queued);
}

ArchiveStatus CArchiveKeeper::SendQueue() {
    if (!m_pArchive) {
        return Failure(QStringLiteral("档案服务器暂时无法连接"), {}, ArchiveFault::ServerAway);
    }
    if (!m_pQueue) {
        return {};
    }
    int sent = 0;
    for (;;) {
        ArchiveResult<std::vector<ArchiveEntry>> chunk =
            m_pQueue->Fetch({}, {ArchiveSortKey::MeasuredAt, false}, 0, kQueueChunk);
        if (!chunk) {
            Notice(QStringLiteral("本机暂存档案无法读取：%1").arg(chunk.ErrorText()));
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
            if (!m_pArchive->IsUsable()) {
                m_bOffline = false;  // it was back a moment: a new outage, told again
                GoOffline(added.ErrorText());
            } else {
                Notice(QStringLiteral("暂存的测量未能上传：%1").arg(added.ErrorText()));
            }
            return added.Error();
        }
        if (const ArchiveStatus removed = m_pQueue->Remove(queueIds); !removed) {
            Notice(QStringLiteral("本机暂存档案无法更新：%1").arg(removed.ErrorText()));
            return removed;
        }
        sent += static_cast<int>(chunk->size());
    }
    if (m_bOffline || sent > 0) {
        Notice(QStringLiteral("档案服务器已连接，%1 条暂存的测量已上传。").arg(sent));
    }
    m_bOffline = false;
    return {};
}

ArchiveStatus CArchiveKeeper::Reconnect() {
    if (!IsServer()) {
        return m_pArchive ? ArchiveStatus()
                          : ArchiveStatus(Failure(QStringLiteral("档案没有打开")));
    }
    if (m_pArchive && m_pArchive->IsUsable()) {
        return SendQueue();
    }
    m_pArchive.reset();
    ArchiveResult<std::unique_ptr<CArchive>> archive = CArchive::Open(m_target);
    if (!archive) {
        return archive.Error();
    }
    m_pArchive = std::move(*archive);
    return SendQueue();
}

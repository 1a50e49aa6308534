#include "archive/ArchiveKeeper.h"

#include <QCoreApplication>
#include <QDir>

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

bool CArchiveKeeper::OpenQueue() {
    if (m_pQueue) {
        return true;
    }
    QString error;
    m_pQueue = CArchive::Open(QDir(m_queueFolder).filePath(QStringLiteral("archive-queue.sqlite")),
                              &error);
    if (!m_pQueue) {
        Notice(
            QCoreApplication::translate("CArchiveKeeper", "无法打开本机暂存档案：%1").arg(error));
        return false;
    }
    return true;
}

bool CArchiveKeeper::Open(QString* pError) {
    QString error;
    m_pArchive = CArchive::Open(m_target, &error);
    if (!IsServer()) {
        if (!m_pArchive && pError != nullptr) {
            *pError = error;
        }
        return m_pArchive != nullptr;
    }
    // A server archive always has its queue at hand: entries of an earlier outage may wait.
    if (!OpenQueue()) {
        if (pError != nullptr) {
            *pError = QCoreApplication::translate("CArchiveKeeper", "无法打开本机暂存档案");
        }
        return m_pArchive != nullptr;
    }
    if (!m_pArchive) {
        GoOffline(error);
        return true;
    }
    SendQueue();
    return true;
}

void CArchiveKeeper::GoOffline(const QString& why) {
    m_pArchive.reset();
    if (m_bOffline) {
        return;
    }
    m_bOffline = true;
    Notice(QCoreApplication::translate(
               "CArchiveKeeper",
               "与档案服务器的连接已断开（%1）。\n测量先保存在本机，连接恢复后自动上传。")
               .arg(why.trimmed()));
}

qint64 CArchiveKeeper::Pending() {
    return m_pQueue ? m_pQueue->Count() : 0;
}

bool CArchiveKeeper::Keep(ArchiveEntry& entry) {
    std::vector<ArchiveEntry> one{entry};
    const BatchResult result = KeepAll(one);
    entry.id = one.front().id;
    return result.ok;
}

CArchiveKeeper::BatchResult CArchiveKeeper::KeepAll(std::vector<ArchiveEntry>& entries) {
    BatchResult result;
    if (m_pArchive) {
        if (const std::optional<int> added = m_pArchive->InsertAll(entries)) {
            result.ok = true;
            result.added = *added;
            result.known = static_cast<int>(entries.size()) - *added;
            return result;
        }
        const QString error = m_pArchive->LastError();
        if (!IsServer() || m_pArchive->IsUsable()) {
            // The archive is there but refused the write: nothing to fall back on.
            Notice(
                QCoreApplication::translate("CArchiveKeeper", "测量未能存入档案：%1").arg(error));
            return result;
        }
        GoOffline(error);
    }
    if (!IsServer() || !OpenQueue()) {
        return result;
    }
    if (const std::optional<int> added = m_pQueue->InsertAll(entries)) {
        result.ok = true;
        result.added = *added;
        result.known = static_cast<int>(entries.size()) - *added;
    } else {
        Notice(QCoreApplication::translate("CArchiveKeeper", "测量未能存入本机暂存档案：%1")
                   .arg(m_pQueue->LastError()));
    }
    // Ids of the queue mean nothing outside it.
    for (ArchiveEntry& e : entries) {
        e.id = 0;
    }
    return result;
}

bool CArchiveKeeper::SendQueue() {
    if (!m_pArchive || !m_pQueue) {
        return m_pArchive != nullptr;
    }
    int sent = 0;
    for (;;) {
        std::vector<ArchiveEntry> chunk =
            m_pQueue->Fetch({}, {ArchiveSortKey::MeasuredAt, false}, 0, kQueueChunk);
        if (chunk.empty()) {
            break;
        }
        std::vector<qint64> queueIds;
        for (ArchiveEntry& e : chunk) {
            queueIds.push_back(e.id);
            e.id = 0;
        }
        // The server commits first; a program stopped between the two steps sends the chunk
        // again next time, and the entry keys let the server skip what it has.
        if (!m_pArchive->InsertAll(chunk)) {
            const QString error = m_pArchive->LastError();
            if (!m_pArchive->IsUsable()) {
                m_bOffline = false;  // it was back a moment: a new outage, told again
                GoOffline(error);
            } else {
                Notice(QCoreApplication::translate("CArchiveKeeper", "暂存的测量未能上传：%1")
                           .arg(error));
            }
            return false;
        }
        if (!m_pQueue->Remove(queueIds)) {
            Notice(QCoreApplication::translate("CArchiveKeeper", "本机暂存档案无法更新：%1")
                       .arg(m_pQueue->LastError()));
            return false;
        }
        sent += static_cast<int>(chunk.size());
    }
    if (m_bOffline || sent > 0) {
        Notice(QCoreApplication::translate("CArchiveKeeper",
                                           "档案服务器已连接，%1 条暂存的测量已上传。")
                   .arg(sent));
    }
    m_bOffline = false;
    return true;
}

bool CArchiveKeeper::Reconnect() {
    if (!IsServer()) {
        return m_pArchive != nullptr;
    }
    if (m_pArchive && m_pArchive->IsUsable()) {
        return SendQueue();
    }
    QString error;
    m_pArchive = CArchive::Open(m_target, &error);
    if (!m_pArchive) {
        return false;
    }
    return SendQueue();
}

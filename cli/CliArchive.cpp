/*
 * Connects quorix-cli to the archive through a CArchiveKeeper whose notices go to stderr. Open
 * picks the target (the given one, or the default derived from the application directory), opens
 * the keeper, and lists on stderr the queues still waiting for other servers. KeepResult and
 * KeepRecords hand entries to KeepAll, and Kept turns its batch result into a CliError. A failure
 * is kExitOutput. Nothing queued is success. Entries queued because the server refused them are
 * kExitOutput. Entries queued because the server could not be reached only get a note and still
 * succeed.
 */
#include "cli/CliArchive.h"

#include <cstdio>
#include <string>

#include "settings/AppDirectory.h"
#include "settings/ArchiveLocation.h"

namespace {

// Same "quorix-cli:" prefix as the other stderr lines, in the local 8-bit encoding so the terminal
// shows it.
void Notice(const QString& text) {
    std::fprintf(stderr, "quorix-cli: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

QString DefaultArchiveTarget() {
    return QString::fromStdString(ArchiveTarget({}, GetAppDirectory()));
}

CCliArchive::CCliArchive(const QString& target, const QString& queueFolder)
    : m_keeper(target, queueFolder) {
    // Installed in the constructor, before Open or KeepAll can run, so every notice from the
    // keeper reaches stderr.
    m_keeper.m_fnNotice = Notice;
}

std::unique_ptr<CCliArchive> CCliArchive::Open(const QString& target, CliError* error) {
    const QString chosen = target.isEmpty() ? DefaultArchiveTarget() : target;
    const QString queueFolder = QString::fromStdString(ArchiveFolder(GetAppDirectory()));
    // The constructor is private, so the object is created here with new rather than through
    // make_unique.
    std::unique_ptr<CCliArchive> archive(new CCliArchive(chosen, queueFolder));
    if (const ArchiveStatus opened = archive->m_keeper.Open(); !opened) {
        if (error != nullptr) {
            *error = {kExitOutput, "the archive " + archive->Shown() +
                                       " cannot be opened: " + opened.ErrorText().toStdString() +
                                       " (--no-archive leaves it out)"};
        }
        // error may be null; the caller then learns of the failure only from the null result.
        return nullptr;
    }
    // Measurements queued for other servers wait for them; said so that none is forgotten.
    for (const WaitingQueue& queue : WaitingQueues(queueFolder)) {
        // Compared with the password-free shown target. The queue of the archive just opened is
        // not listed; only queues for other servers are.
        if (queue.server != archive->m_keeper.ShownTarget()) {
            std::fprintf(stderr,
                         "quorix-cli: %lld measurements wait for %s (sent when it is the archive "
                         "again)\n",
                         static_cast<long long>(queue.count),
                         queue.server.toLocal8Bit().constData());
        }
    }
    return archive;
}

std::string CCliArchive::Shown() const {
    return m_keeper.ShownTarget().toStdString();
}

CliError CCliArchive::Kept(const ArchiveResult<CArchiveKeeper::BatchResult>& result,
                           const char* what) {
    if (!result) {
        return {kExitOutput, std::string(what) + " could not be stored in the archive " + Shown() +
                                 ": " + result.ErrorText().toStdString()};
    }
    // queued == 0 means the whole batch reached the archive directly.
    if (result->queued == 0) {
        return {};
    }
    const ArchiveResult<qint64> waiting = m_keeper.Pending();
    // The total from Pending is preferred, since it also counts entries queued earlier. If this
    // batch queued 3 and 7 were already waiting, the text says 10. The batch's own count is used
    // only when Pending fails.
    const std::string queued = std::to_string(waiting ? *waiting : result->queued) +
                               " measurements wait in the local queue for " + Shown();
    if (result->refusal) {
        // Reachable and refusing: someone has to act (a privilege, most often).
        return {kExitOutput, "the archive " + Shown() + " refused " + what + ": " +
                                 result->refusal->text.toStdString() + "; " + queued};
    }
    // Unreachable rather than refusing: the entries wait in the queue and the command still
    // succeeds.
    std::fprintf(stderr, "quorix-cli: %s (queued until the server is back)\n", queued.c_str());
    return {};
}

CliError CCliArchive::KeepResult(ArchiveEntry& entry) {
    // KeepAll works on a vector by reference. The single entry is copied in, and the id it
    // receives is copied back into the caller's entry.
    std::vector<ArchiveEntry> one{entry};
    const ArchiveResult<CArchiveKeeper::BatchResult> result = m_keeper.KeepAll(one);
    entry.id = one.front().id;
    return Kept(result, "the result");
}

CliError CCliArchive::KeepRecords(std::vector<ArchiveEntry>& entries) {
    const ArchiveResult<CArchiveKeeper::BatchResult> result = m_keeper.KeepAll(entries);
    // The added count is printed only when nothing was queued; otherwise Kept prints the queue
    // message instead.
    if (result && result->queued == 0) {
        std::fprintf(stderr, "quorix-cli: %d of %zu records added to the archive %s\n",
                     result->added, entries.size(), Shown().c_str());
    }
    return Kept(result, "the records");
}

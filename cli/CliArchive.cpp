#include "cli/CliArchive.h"

#include <cstdio>

#include "settings/AppDirectory.h"
#include "settings/ArchiveLocation.h"

namespace {

void Notice(const QString& text) {
    std::fprintf(stderr, "quorix-cli: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

QString DefaultArchiveTarget() {
    return QString::fromStdString(ArchiveTarget({}, GetAppDirectory()));
}

CCliArchive::CCliArchive(const QString& target, const QString& queueFolder)
    : m_keeper(target, queueFolder) {
    m_keeper.m_fnNotice = Notice;
}

std::unique_ptr<CCliArchive> CCliArchive::Open(const QString& target, CliError* error) {
    const QString chosen = target.isEmpty() ? DefaultArchiveTarget() : target;
    std::unique_ptr<CCliArchive> archive(
        new CCliArchive(chosen, QString::fromStdString(ArchiveFolder(GetAppDirectory()))));
    if (const ArchiveStatus opened = archive->m_keeper.Open(); !opened) {
        if (error != nullptr) {
            *error = {kExitOutput, "the archive " + chosen.toStdString() +
                                       " cannot be opened: " + opened.ErrorText().toStdString() +
                                       " (--no-archive leaves it out)"};
        }
        return nullptr;
    }
    return archive;
}

CliError CCliArchive::KeepResult(ArchiveEntry& entry) {
    if (!m_keeper.Keep(entry)) {
        return {kExitOutput,
                "the result could not be stored in the archive " + Target().toStdString()};
    }
    return {};
}

CliError CCliArchive::KeepRecords(std::vector<ArchiveEntry>& entries) {
    const ArchiveResult<CArchiveKeeper::BatchResult> result = m_keeper.KeepAll(entries);
    if (!result) {
        return {kExitOutput,
                "the records could not be stored in the archive " + Target().toStdString()};
    }
    std::fprintf(stderr, "quorix-cli: %d of %zu records added to the archive %s%s\n", result->added,
                 entries.size(), Target().toLocal8Bit().constData(),
                 m_keeper.IsOffline() ? " (queued until the server is back)" : "");
    return {};
}

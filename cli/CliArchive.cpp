#include "cli/CliArchive.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

#include "app/PortSettings.h"

QString DefaultArchiveTarget() {
    const QString env = QString::fromLocal8Bit(qgetenv("QUORIX_ARCHIVE"));
    if (!env.isEmpty()) {
        return env;
    }
    // Beside Config.ini in portable use, as the window keeps it.
    const QString appDir = QString::fromStdString(GetAppDirectory());
    if (!appDir.isEmpty() && QFileInfo::exists(QDir(appDir).filePath("Config.ini")) &&
        QFileInfo(appDir).isWritable()) {
        return ArchiveFileIn(appDir);
    }
    return ArchiveFileIn(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                             .filePath("quorix"));
}

std::unique_ptr<CCliArchive> CCliArchive::Open(const QString& target, CliError* error) {
    const QString chosen = target.isEmpty() ? DefaultArchiveTarget() : target;
    QString why;
    std::unique_ptr<CArchive> archive = CArchive::Open(chosen, &why);
    if (!archive) {
        if (error != nullptr) {
            *error = {kExitOutput, "the archive " + chosen.toStdString() + " cannot be opened: " +
                                       why.toStdString() + " (--no-archive leaves it out)"};
        }
        return nullptr;
    }
    return std::unique_ptr<CCliArchive>(new CCliArchive(std::move(archive)));
}

CliError CCliArchive::KeepResult(ArchiveEntry& entry) {
    if (m_pArchive->Insert(entry) == InsertOutcome::Failed) {
        return {kExitOutput, "the result could not be stored in the archive " +
                                 Target().toStdString() + ": " +
                                 m_pArchive->LastError().toStdString()};
    }
    return {};
}

CliError CCliArchive::KeepRecords(std::vector<ArchiveEntry>& entries) {
    const std::optional<int> added = m_pArchive->InsertAll(entries);
    if (!added) {
        return {kExitOutput, "the records could not be stored in the archive " +
                                 Target().toStdString() + ": " +
                                 m_pArchive->LastError().toStdString()};
    }
    std::fprintf(stderr, "quorix-cli: %d of %zu records added to the archive %s\n", *added,
                 entries.size(), Target().toLocal8Bit().constData());
    return {};
}

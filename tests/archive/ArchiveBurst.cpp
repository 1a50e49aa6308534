// archive_burst FILE: inserts measurements into the archive FILE one transaction at a time,
// printing the number stored after each commit, until killed. The crash test kills it.
// archive_burst --open TARGET GO: waits until the file GO exists, then opens the archive
// TARGET (bringing it up to date) and prints its schema version; several at once are the
// concurrent first opens.

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "archive/Archive.h"
#include "tests/archive/ArchiveTestSupport.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--open") == 0) {
        while (!QFile::exists(QString::fromLocal8Bit(argv[3]))) {
            QThread::usleep(200);
        }
        auto opened = CArchive::Open(QString::fromLocal8Bit(argv[2]));
        if (!opened) {
            std::fprintf(stderr, "%s\n", opened.ErrorText().toLocal8Bit().constData());
            return 1;
        }
        std::printf("%d\n", (*opened)->SchemaVersion().Value());
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: archive_burst FILE\n");
        return 2;
    }
    auto opened = CArchive::Open(QString::fromLocal8Bit(argv[1]));
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.ErrorText().toLocal8Bit().constData());
        return 1;
    }
    const std::unique_ptr<CArchive> archive = std::move(*opened);
    for (long n = 1;; ++n) {
        ArchiveEntry e = SampleEntry(QStringLiteral("burst %1").arg(n), Day(2025, 1, 1), n);
        const ArchiveResult<InsertOutcome> inserted = archive->Insert(e);
        if (!(inserted == InsertOutcome::Added)) {
            std::fprintf(stderr, "%s\n", inserted.ErrorText().toLocal8Bit().constData());
            return 1;
        }
        std::printf("%ld\n", n);
        std::fflush(stdout);
    }
}

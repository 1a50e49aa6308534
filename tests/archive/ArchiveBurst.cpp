// archive_burst FILE: inserts measurements into the archive FILE one transaction at a time,
// printing the number stored after each commit, until killed. The crash test kills it.

#include <QCoreApplication>
#include <cstdio>

#include "archive/Archive.h"
#include "tests/archive/ArchiveTestSupport.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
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

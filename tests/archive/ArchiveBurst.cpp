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
    QString error;
    auto archive = CArchive::Open(QString::fromLocal8Bit(argv[1]), &error);
    if (!archive) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    for (long n = 1;; ++n) {
        ArchiveEntry e = SampleEntry(QStringLiteral("burst %1").arg(n), Day(2025, 1, 1), n);
        if (archive->Insert(e) != InsertOutcome::Added) {
            std::fprintf(stderr, "%s\n", archive->LastError().toLocal8Bit().constData());
            return 1;
        }
        std::printf("%ld\n", n);
        std::fflush(stdout);
    }
}

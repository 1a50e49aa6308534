// A program killed during a burst of inserts leaves an SQLite archive that opens sound, with
// every measurement whose commit had returned.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "archive/Archive.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace {

TEST(ArchiveCrash, KillDuringInsertsLosesNoCommittedMeasurement) {
    EnsureCoreApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = ArchiveFileIn(dir.path());
    const QString burst = QCoreApplication::applicationDirPath() + QStringLiteral("/archive_burst");

    for (int round = 0; round < 3; ++round) {
        QProcess child;
        child.start(burst, {file});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Kill at a different moment each round, in the middle of the stream of commits.
        const long killAfter = 150 + 97 * round;
        long reported = 0;
        QByteArray pending;
        while (reported < killAfter) {
            ASSERT_TRUE(child.waitForReadyRead(30000))
                << child.readAllStandardError().toStdString();
            pending += child.readAllStandardOutput();
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                reported = pending.left(end).toLong();
                pending.remove(0, end + 1);
            }
        }
        child.kill();  // SIGKILL: no clean-up of any kind
        ASSERT_TRUE(child.waitForFinished(10000));

        auto archive = OpenArchive(file);
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->IntegrityCheck(), QStringLiteral("ok"));
        // Every commit the child reported is there (it may have committed a few more before
        // the signal landed, and earlier rounds' entries stay).
        const auto newest = Rows(archive->Fetch({}, {ArchiveSortKey::Zx, true}, 0, 1));
        ASSERT_EQ(newest.size(), 1u);
        EXPECT_GE(newest[0].zxOhms, static_cast<double>(reported));
        EXPECT_GE(archive->Count().Value(), reported);
    }
}

}  // namespace

// Several programs at once: a program killed during a burst of inserts leaves an SQLite
// archive that opens sound, with every measurement whose commit had returned; eight programs
// opening one fresh archive together all succeed and make it once.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "archive/Archive.h"
#include "archive/ArchiveSchema.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/support/TestServer.h"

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

class ConcurrentOpens : public ::testing::TestWithParam<std::string> {};

TEST_P(ConcurrentOpens, EightFirstOpensAllSucceedAndMakeTheSchemaOnce) {
    EnsureCoreApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString target = ArchiveFileIn(dir.filePath(QStringLiteral("fresh")));
    if (GetParam() == "PostgreSQL") {
        const QUrl server(QString::fromStdString(TestServerUrl()));
        if (server.isEmpty()) {
            GTEST_SKIP() << "no PostgreSQL server (QUORIX_TEST_PG_URL)";
        }
        {
            auto admin = OpenArchive(server.toString());
            ASSERT_TRUE(admin);
            QSqlQuery q(QSqlDatabase::database(admin->ConnectionName()));
            ASSERT_TRUE(q.exec(QStringLiteral("DROP DATABASE IF EXISTS quorix_concurrent")));
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE DATABASE quorix_concurrent")));
        }
        QUrl url = server;
        url.setPath(QStringLiteral("/quorix_concurrent"));
        target = url.toString();
    }
    const QString go = dir.filePath(QStringLiteral("go"));
    const QString burst = QCoreApplication::applicationDirPath() + QStringLiteral("/archive_burst");
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 8; ++i) {
        children.push_back(std::make_unique<QProcess>());
        children.back()->start(burst, {QStringLiteral("--open"), target, go});
        ASSERT_TRUE(children.back()->waitForStarted(10000));
    }
    QFile(go).open(QIODevice::WriteOnly);  // all at once
    for (auto& child : children) {
        ASSERT_TRUE(child->waitForFinished(60000));
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
        EXPECT_EQ(child->readAllStandardOutput().trimmed().toInt(), kArchiveVersion);
    }
    auto archive = OpenArchive(target);
    ASSERT_TRUE(archive);
    QSqlQuery q(QSqlDatabase::database(archive->ConnectionName()));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*), MAX(version) FROM schema_version")) &&
                q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), kArchiveVersion);
    EXPECT_EQ(archive->Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentOpens, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

}  // namespace

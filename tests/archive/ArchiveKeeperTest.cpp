// Keeping measurements through the keeper: a server archive that goes away is told once,
// measurements wait in the local queue and reach the server when it is back, none lost and
// none doubled. Needs the throwaway cluster of with-postgres.sh (skipped without it).

#include "archive/ArchiveKeeper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

#include "tests/archive/ArchiveTestSupport.h"
#include "tests/support/TestServer.h"

namespace {

// The key is fixed at 1000 + n, so the same n is the same measurement in the queue and on the
// server. That is what lets the keeper avoid doubling.
ArchiveEntry Keyed(int n) {
    ArchiveEntry e = SampleEntry(QStringLiteral("queue %1").arg(n), Day(2025, 2, n), n);
    e.entryKey = 1000 + n;
    return e;
}

class KeeperTest : public ::testing::Test {
protected:
    // The server URL and the stop and start commands come from the environment, and the test skips
    // unless all three are set. The server is then emptied so that counts start at zero.
    void SetUp() override {
        EnsureCoreApp();
        m_url = QString::fromStdString(TestServerUrl());
        m_stop = qgetenv("QUORIX_TEST_PG_STOP").toStdString();
        m_start = qgetenv("QUORIX_TEST_PG_START").toStdString();
        if (m_url.isEmpty() || m_stop.empty() || m_start.empty()) {
            GTEST_SKIP() << "no PostgreSQL server (run under tests/archive/with-postgres.sh)";
        }
        ASSERT_TRUE(m_dir.isValid());
        auto archive = OpenArchive(m_url);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(archive->Remove(Ids(*archive)));
    }
    // At most 100000 rows are fetched, so emptying the server assumes it holds no more than that.
    static std::vector<qint64> Ids(CArchive& archive) {
        std::vector<qint64> ids;
        for (const ArchiveEntry& e : Rows(archive.Fetch({}, {}, 0, 100000))) {
            ids.push_back(e.id);
        }
        return ids;
    }
    // Opens a fresh connection on each call, so the count reflects the server itself. While the
    // server is down, it returns the open error.
    ArchiveResult<qint64> ServerCount() {
        auto archive = CArchive::Open(m_url);
        return archive ? (*archive)->Count() : ArchiveResult<qint64>(archive.Error());
    }

    QTemporaryDir m_dir;
    QString m_url;
    std::string m_stop;
    std::string m_start;
};

TEST_F(KeeperTest, ServerGoneIsToldOnceAndNothingIsLostOrDoubled) {
    CArchiveKeeper keeper(m_url, m_dir.path());
    std::vector<QString> notices;
    keeper.m_fnNotice = [&](const QString& text) { notices.push_back(text); };
    const ArchiveStatus opened = keeper.Open();
    ASSERT_TRUE(opened) << opened.ErrorText().toStdString();
    ASSERT_FALSE(keeper.IsOffline());
    for (int n = 1; n <= 2; ++n) {
        ArchiveEntry e = Keyed(n);
        ASSERT_TRUE(keeper.Keep(e));
    }

    // The server is stopped, so Keep must now queue locally and still report success.
    ASSERT_EQ(std::system(m_stop.c_str()), 0);
    for (int n = 3; n <= 5; ++n) {
        ArchiveEntry e = Keyed(n);
        EXPECT_TRUE(keeper.Keep(e)) << n;
    }
    EXPECT_TRUE(keeper.IsOffline());
    // Entries 3 to 5 are waiting.
    EXPECT_EQ(keeper.Pending(), 3);
    // A failed reconnect adds no second notice, so the outage is told once.
    EXPECT_FALSE(keeper.Reconnect());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("连接已断开")));

    ASSERT_EQ(std::system(m_start.c_str()), 0);
    EXPECT_TRUE(keeper.Reconnect());
    EXPECT_FALSE(keeper.IsOffline());
    EXPECT_EQ(keeper.Pending(), 0);
    ASSERT_EQ(notices.size(), 2u);
    // The second notice reports how many queued entries were sent, here 3.
    EXPECT_TRUE(notices[1].contains(QStringLiteral("3 条"))) << notices[1].toStdString();
    // Five entries: 2 stored directly and 3 from the queue, with none doubled.
    EXPECT_EQ(ServerCount(), 5);

    // Online again: straight to the server.
    ArchiveEntry six = Keyed(6);
    EXPECT_TRUE(keeper.Keep(six));
    // Keep writes the server id back into the entry it was given.
    EXPECT_GT(six.id, 0);
    EXPECT_EQ(ServerCount(), 6);
}

TEST_F(KeeperTest, AQueueSentHalfBeforeIsNotDoubled) {
    {
        CArchiveKeeper keeper(m_url, m_dir.path());
        ASSERT_TRUE(keeper.Open());
        ArchiveEntry e = Keyed(1);
        ASSERT_TRUE(keeper.Keep(e));
    }
    // A program stopped after the server took entry 1 but before the queue forgot it.
    {
        // The queue file gets entry 1, which the server already has, plus entry 2. The new keeper
        // sends only entry 2, matching entry 1 by its key, and empties the queue.
        auto queue = OpenArchive(QueueFileFor(m_dir.path(), m_url));
        ASSERT_TRUE(queue);
        std::vector<ArchiveEntry> waiting = {Keyed(1), Keyed(2)};
        ASSERT_EQ(queue->InsertAll(waiting), 2);
    }
    CArchiveKeeper keeper(m_url, m_dir.path());
    ASSERT_TRUE(keeper.Open());
    EXPECT_EQ(keeper.Pending(), 0);
    EXPECT_EQ(ServerCount(), 2);
}

TEST_F(KeeperTest, ServerAwayAtStartQueuesFromTheFirstMeasurement) {
    ASSERT_EQ(std::system(m_stop.c_str()), 0);
    CArchiveKeeper keeper(m_url, m_dir.path());
    int notices = 0;
    keeper.m_fnNotice = [&](const QString&) { ++notices; };
    // Open succeeds even with the server down. The keeper starts offline with no server archive,
    // and the first Keep queues the entry and gives one notice.
    ASSERT_TRUE(keeper.Open());
    EXPECT_TRUE(keeper.IsOffline());
    EXPECT_EQ(keeper.Archive(), nullptr);
    ArchiveEntry e = Keyed(1);
    EXPECT_TRUE(keeper.Keep(e));
    EXPECT_EQ(notices, 1);
    ASSERT_EQ(std::system(m_start.c_str()), 0);
    EXPECT_TRUE(keeper.Reconnect());
    EXPECT_EQ(ServerCount(), 1);
}

}  // namespace

// Reaching a PostgreSQL archive: the connection parameters a URL may carry, the failures
// that need someone to act (password, privilege, TLS) told apart from a server that is away,
// roles that may only read or only insert, and the queues of two servers kept apart. Needs
// the throwaway cluster of with-postgres.sh (skipped without it) but for the URL checks.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>

#include "archive/Archive.h"
#include "archive/ArchiveCsv.h"
#include "archive/ArchiveKeeper.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/support/TestServer.h"

namespace {

QString Server() {
    return QString::fromStdString(TestServerUrl());
}

// The test server's URL with another user, database or query items.
QString ServerWith(const QString& user, const QString& database = QStringLiteral("quorix"),
                   const QList<std::pair<QString, QString>>& items = {}) {
    QUrl url(Server());
    url.setUserName(user);
    url.setPath(QLatin1Char('/') + database);
    QUrlQuery query(url);
    for (const auto& [key, value] : items) {
        query.addQueryItem(key, value);
    }
    url.setQuery(query);
    return url.toString();
}

// Runs statements as the cluster's own user on database.
void AsAdmin(const QString& database, const QStringList& statements) {
    const QUrl url(Server());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "admin");
        db.setHostName(QUrlQuery(url).queryItemValue(QStringLiteral("host")));
        db.setUserName(url.userName());
        db.setDatabaseName(database);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        for (const QString& statement : statements) {
            ASSERT_TRUE(q.exec(statement))
                << statement.toStdString() << ": " << q.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase("admin");
}

void FreshDatabase(const QString& name) {
    AsAdmin(QStringLiteral("quorix"), {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name),
                                       QStringLiteral("CREATE DATABASE %1").arg(name)});
}

class ServerAccess : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureCoreApp();
        ASSERT_TRUE(m_dir.isValid());
        if (Server().isEmpty()) {
            GTEST_SKIP() << "no PostgreSQL server (run under tests/archive/with-postgres.sh)";
        }
    }
    void TearDown() override { qunsetenv("PGPASSWORD"); }
    QTemporaryDir m_dir;
};

TEST(ArchiveTarget, UnknownParametersAreRefusedAndPasswordsNeverShown) {
    EnsureCoreApp();
    struct Case {
        const char* url;
        const char* named;  // what the message names
    };
    const Case refused[] = {
        {"postgresql://u@/db?host=/nowhere&bogus=1", "bogus"},
        {"postgresql://u@/db?host=/nowhere&password=Sekrit91", "password"},
        {"postgresql://u@/db?host=/nowhere&sslmode=require&sslkey=/k;x", "sslkey"},
        {"postgresql://u:Sekrit91@db.example.org:99999/db", "地址无效"},
    };
    for (const Case& c : refused) {
        const auto opened = CArchive::Open(QString::fromLatin1(c.url));
        ASSERT_FALSE(opened) << c.url;
        EXPECT_EQ(opened.Fault(), ArchiveFault::Refused) << c.url;
        EXPECT_TRUE(opened.ErrorText().contains(QString::fromUtf8(c.named)))
            << opened.ErrorText().toStdString();
        EXPECT_FALSE(opened.ErrorText().contains(QLatin1String("Sekrit91")));
    }
    const std::pair<const char*, const char*> shown[] = {
        {"postgresql://eng:Sekrit91@db.example.org:5433/quorix?sslmode=require",
         "postgresql://eng@db.example.org:5433/quorix?sslmode=require"},
        {"postgresql://eng@db.example.org/quorix?password=Sekrit91&sslmode=require",
         "postgresql://eng@db.example.org/quorix?sslmode=require"},
        {"/home/eng/.local/share/quorix/archive.sqlite",
         "/home/eng/.local/share/quorix/archive.sqlite"},
    };
    for (const auto& [target, expected] : shown) {
        EXPECT_EQ(ShownArchiveTarget(QString::fromLatin1(target)).toStdString(), expected);
    }
    // A queue belongs to the server, whatever password reached it.
    EXPECT_EQ(QueueFileFor(QStringLiteral("/q"), QStringLiteral("postgresql://eng:pw@h/quorix")),
              QueueFileFor(QStringLiteral("/q"), QStringLiteral("postgresql://eng@h/quorix")));
    EXPECT_NE(QueueFileFor(QStringLiteral("/q"), QStringLiteral("postgresql://eng@h/quorix")),
              QueueFileFor(QStringLiteral("/q"), QStringLiteral("postgresql://eng@h/other")));
}

TEST_F(ServerAccess, ConnectionParametersReachTheConnection) {
    auto archive = OpenArchive(
        ServerWith(QUrl(Server()).userName(), QStringLiteral("quorix"),
                   {{QStringLiteral("application_name"), QStringLiteral("quorix probe")},
                    {QStringLiteral("options"), QStringLiteral("-c work_mem=5MB")},
                    {QStringLiteral("connect_timeout"), QStringLiteral("7")},
                    {QStringLiteral("sslmode"), QStringLiteral("disable")}}));
    ASSERT_TRUE(archive);
    QSqlQuery q(QSqlDatabase::database(archive->ConnectionName()));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT current_setting('application_name'), "
                                      "current_setting('work_mem')")) &&
                q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("quorix probe"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("5MB"));
}

// Switches this process to Chinese, as on an operator's desktop, with the locale made by
// localedef in folder (a machine need not have it generated); the previous locale comes back
// with the object.
class CChineseLocale {
public:
    explicit CChineseLocale(const QString& folder) {
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("zh_CN"), QStringLiteral("-f"),
                         QStringLiteral("UTF-8"), folder + QStringLiteral("/zh_CN.UTF-8")});
        localedef.waitForFinished(60000);
        m_previous = setlocale(LC_ALL, nullptr);
        qputenv("LOCPATH", QFile::encodeName(folder));
        qputenv("LC_ALL", "zh_CN.UTF-8");
        qunsetenv("LANGUAGE");
        m_ok = setlocale(LC_ALL, "") != nullptr;
        m_why = QString::fromLocal8Bit(localedef.readAllStandardError());
    }
    ~CChineseLocale() {
        qunsetenv("LC_ALL");
        qunsetenv("LOCPATH");
        setlocale(LC_ALL, m_previous.c_str());
    }
    CChineseLocale(const CChineseLocale&) = delete;
    CChineseLocale& operator=(const CChineseLocale&) = delete;
    bool Ok() const { return m_ok; }
    QString Why() const { return m_why; }

private:
    std::string m_previous;
    bool m_ok = false;
    QString m_why;
};

// What libpq itself says of a socket where no server listens.
QString LibpqWordsForNoServer(const QString& socketFolder) {
    QString text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "raw");
        db.setHostName(socketFolder);
        db.setDatabaseName(QStringLiteral("quorix"));
        EXPECT_FALSE(db.open());
        text = db.lastError().text();
    }
    QSqlDatabase::removeDatabase("raw");
    return text;
}

TEST_F(ServerAccess, RefusalsAreErrorsAndOnlyAnAbsentServerIsAway) {
    const QString password = QString::fromLocal8Bit(qgetenv("QUORIX_TEST_PG_PASSWORD"));
    ASSERT_FALSE(password.isEmpty());
    FreshDatabase(QStringLiteral("quorix_no_create"));
    struct Case {
        const char* name;
        QString target;
        QByteArray pgPassword;
        ArchiveFault fault;
    };
    const QString missingSocket =
        QStringLiteral("postgresql://nobody@/quorix?host=") + m_dir.filePath(QStringLiteral("x"));
    const std::vector<Case> cases = {
        {"wrong password", ServerWith(QStringLiteral("quorix_secret")), "Wrong-Guess-42",
         ArchiveFault::Authentication},
        {"no password",
         ServerWith(QStringLiteral("quorix_secret")),
         {},
         ArchiveFault::Authentication},
        // Over TCP: libpq uses no TLS on a Unix socket.
        {"TLS the server does not offer",
         QString::fromLocal8Bit(qgetenv("QUORIX_TEST_PG_TCP_URL")) +
             QStringLiteral("?sslmode=require"),
         {},
         ArchiveFault::Tls},
        {"no CREATE on a fresh database",
         ServerWith(QStringLiteral("quorix_reader"), QStringLiteral("quorix_no_create")),
         {},
         ArchiveFault::Privilege},
        {"no server", missingSocket, {}, ArchiveFault::ServerAway},
    };
    const auto check = [&](const char* language) {
        for (const Case& c : cases) {
            if (c.pgPassword.isEmpty()) {
                qunsetenv("PGPASSWORD");
            } else {
                qputenv("PGPASSWORD", c.pgPassword);
            }
            const auto opened = CArchive::Open(c.target);
            ASSERT_FALSE(opened) << c.name;
            EXPECT_EQ(opened.Fault(), c.fault)
                << language << ", " << c.name << ": " << opened.ErrorText().toStdString();
            EXPECT_FALSE(opened.ErrorText().contains(
                QString::fromLatin1(c.pgPassword.isEmpty() ? QByteArray("\x01") : c.pgPassword)));
            // The keeper waits only for a server that is away.
            CArchiveKeeper keeper(c.target, m_dir.path());
            const ArchiveStatus kept = keeper.Open();
            EXPECT_EQ(kept.Ok(), c.fault == ArchiveFault::ServerAway) << language << ", " << c.name;
            EXPECT_EQ(keeper.IsOffline(), c.fault == ArchiveFault::ServerAway)
                << language << ", " << c.name;
        }
    };
    check("C locale");
    {
        // On a Chinese desktop libpq speaks Chinese ("拒绝连接"); a server that is away is
        // still waited for, and every refusal still told as one.
        const QTemporaryDir locales;
        ASSERT_TRUE(locales.isValid());
        const CChineseLocale chinese(locales.path());
        ASSERT_TRUE(chinese.Ok()) << "zh_CN.UTF-8 could not be made: "
                                  << chinese.Why().toStdString();
        const QString words = LibpqWordsForNoServer(m_dir.filePath(QStringLiteral("x")));
        ASSERT_TRUE(std::any_of(words.begin(), words.end(),
                                [](QChar ch) { return ch.unicode() >= 0x4e00; }))
            << "libpq does not speak Chinese here: " << words.toStdString();
        check("zh_CN.UTF-8");
    }
    // The right password opens it (an archive that is current needs only SELECT).
    ASSERT_TRUE(OpenArchive(Server()));
    AsAdmin(QStringLiteral("quorix"),
            {QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO quorix_secret")});
    qputenv("PGPASSWORD", password.toUtf8());
    const auto opened = CArchive::Open(ServerWith(QStringLiteral("quorix_secret")));
    EXPECT_TRUE(opened) << opened.ErrorText().toStdString();
}

TEST_F(ServerAccess, AReaderBrowsesAndAWriterInsertsWithoutCreate) {
    {
        auto admin = OpenArchive(Server());  // the archive is current
        ASSERT_TRUE(admin);
        ArchiveEntry e = SampleEntry(QStringLiteral("reader's view"), Day(2025, 6, 1), 2);
        ASSERT_EQ(admin->Insert(e), InsertOutcome::Added);
    }
    AsAdmin(QStringLiteral("quorix"),
            {QStringLiteral("GRANT SELECT ON measurement, memo_text, schema_version, measurements "
                            "TO quorix_reader"),
             QStringLiteral("GRANT SELECT, INSERT ON measurement, memo_text, schema_version TO "
                            "quorix_writer"),
             QStringLiteral("GRANT USAGE ON SEQUENCE measurement_id_seq, memo_text_id_seq TO "
                            "quorix_writer")});

    auto reader = OpenArchive(ServerWith(QStringLiteral("quorix_reader")));
    ASSERT_TRUE(reader);
    ArchiveFilter filter;
    filter.text = QStringLiteral("reader's");
    EXPECT_GE(reader->Count(filter).Value(), 1);
    EXPECT_FALSE(Rows(reader->Fetch(filter, {}, 0, 10)).empty());
    const QString csv = m_dir.filePath(QStringLiteral("export.csv"));
    EXPECT_TRUE(ExportCsv(*reader, filter, {}, {}, csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("reader's view"));
    ArchiveEntry refused = SampleEntry(QStringLiteral("not written"), Day(2025, 6, 2), 3);
    const auto insert = reader->Insert(refused);
    ASSERT_FALSE(insert);
    EXPECT_EQ(insert.Fault(), ArchiveFault::Privilege);

    // Refused while reachable: queued for this server, and told.
    CArchiveKeeper keeper(ServerWith(QStringLiteral("quorix_reader")), m_dir.path());
    std::vector<QString> notices;
    keeper.m_fnNotice = [&](const QString& text) { notices.push_back(text); };
    ASSERT_TRUE(keeper.Open());
    std::vector<ArchiveEntry> one = {refused};
    const auto kept = keeper.KeepAll(one);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->queued, 1);
    ASSERT_TRUE(kept->refusal.has_value());
    EXPECT_EQ(kept->refusal->fault, ArchiveFault::Privilege);
    EXPECT_EQ(keeper.Pending(), 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("拒绝写入"))) << notices[0].toStdString();
    EXPECT_FALSE(keeper.IsOffline());

    auto writer = OpenArchive(ServerWith(QStringLiteral("quorix_writer")));
    ASSERT_TRUE(writer);
    ArchiveEntry written = SampleEntry(QStringLiteral("writer's"), Day(2025, 6, 3), 4);
    EXPECT_EQ(writer->Insert(written), InsertOutcome::Added);
    const auto removed = writer->Remove({written.id});
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.Fault(), ArchiveFault::Privilege);
}

TEST_F(ServerAccess, EachQueueGoesToItsOwnServerOnly) {
    const std::string stop = qgetenv("QUORIX_TEST_PG_STOP").toStdString();
    const std::string start = qgetenv("QUORIX_TEST_PG_START").toStdString();
    ASSERT_FALSE(stop.empty() || start.empty());
    FreshDatabase(QStringLiteral("quorix_site_a"));
    FreshDatabase(QStringLiteral("quorix_site_b"));
    const QString a = ServerWith(QUrl(Server()).userName(), QStringLiteral("quorix_site_a"));
    const QString b = ServerWith(QUrl(Server()).userName(), QStringLiteral("quorix_site_b"));
    auto count = [](const QString& target) {
        auto archive = OpenArchive(target);
        return archive ? archive->Count().Value() : -1;
    };
    ASSERT_EQ(count(b), 0);  // made current

    CArchiveKeeper keeperA(a, m_dir.path());
    ASSERT_TRUE(keeperA.Open());
    ASSERT_EQ(std::system(stop.c_str()), 0);
    for (int n = 1; n <= 3; ++n) {
        ArchiveEntry e = SampleEntry(QStringLiteral("site a %1").arg(n), Day(2025, 7, n), n);
        e.entryKey = 5000 + n;
        ASSERT_TRUE(keeperA.Keep(e));
    }
    EXPECT_TRUE(keeperA.IsOffline());
    ASSERT_EQ(std::system(start.c_str()), 0);

    // Another server opened meanwhile takes none of them, and says whose they are.
    {
        CArchiveKeeper keeperB(b, m_dir.path());
        ASSERT_TRUE(keeperB.Open());
        ArchiveEntry e = SampleEntry(QStringLiteral("site b"), Day(2025, 7, 9), 9);
        ASSERT_TRUE(keeperB.Keep(e));
    }
    EXPECT_EQ(count(b), 1);
    EXPECT_EQ(count(a), 0);
    const std::vector<WaitingQueue> waiting = WaitingQueues(m_dir.path());
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].server, ShownArchiveTarget(a));
    EXPECT_EQ(waiting[0].count, 3);
    // Every queued row is on disk before the keeper says it is kept.
    ASSERT_NE(keeperA.Queue(), nullptr);
    QSqlQuery q(QSqlDatabase::database(keeperA.Queue()->ConnectionName()));
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);  // FULL

    EXPECT_TRUE(keeperA.Reconnect());
    EXPECT_EQ(count(a), 3);
    EXPECT_EQ(count(b), 1);
    EXPECT_EQ(keeperA.Pending(), 0);
    EXPECT_TRUE(WaitingQueues(m_dir.path()).empty());

    // The one queue of an earlier version goes to no server, and is told.
    {
        auto legacy = OpenArchive(m_dir.filePath(QStringLiteral("archive-queue.sqlite")));
        ASSERT_TRUE(legacy);
        std::vector<ArchiveEntry> old = {SampleEntry(QStringLiteral("old"), Day(2024, 1, 1), 1)};
        ASSERT_EQ(legacy->InsertAll(old), 1);
    }
    CArchiveKeeper again(b, m_dir.path());
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(count(b), 1);
    const std::vector<WaitingQueue> unknown = WaitingQueues(m_dir.path());
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].count, 1);
    EXPECT_TRUE(unknown[0].server.contains(QStringLiteral("服务器未知")));
}

}  // namespace

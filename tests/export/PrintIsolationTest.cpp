// The LibreOffice that prints, as another user of the machine and the operator's own other
// programs meet it: its pipe cannot be squatted, it gets the environment the operator gave the
// program, and it does not outlive a program that was killed or a print that failed, while a
// preview the operator has open is never closed under them.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/OfficeLocation.h"
#include "export/PrintJob.h"
#include "platform/MessageBox.h"
#include "tests/export/OfficeFixture.h"
#include "tests/support/qt/QtTestSupport.h"

namespace {

// The uid another user takes when the test runs as root.
constexpr uid_t kOther = 64102;

// A listener on a LibreOffice pipe name in the shared temporary folder, as another user would
// set one up first: a child process (another uid when the test runs as root) that accepts and
// counts connections until it is told to stop.
class Squatter {
public:
    Squatter(const std::string& pipe, uid_t uid)
        : m_path("/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe) {
        int control[2];
        int result[2];
        int ready[2];
        if (pipe2(control, O_CLOEXEC) != 0 || pipe2(result, O_CLOEXEC) != 0 ||
            pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(control[1]);
            close(result[0]);
            close(ready[0]);
            if (uid != geteuid() &&
                (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
                _exit(2);
            }
            const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
            const bool listening =
                listener >= 0 &&
                bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(listener, 8) == 0;
            const char answer = listening ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1 || !listening) {
                _exit(1);
            }
            int accepted = 0;
            for (;;) {
                pollfd fds[2] = {{listener, POLLIN, 0}, {control[0], POLLIN, 0}};
                if (poll(fds, 2, -1) < 0) {
                    continue;
                }
                if (fds[1].revents != 0) {
                    break;
                }
                const int connection = accept(listener, nullptr, nullptr);
                if (connection >= 0) {
                    ++accepted;
                    close(connection);
                }
            }
            _exit(write(result[1], &accepted, sizeof accepted) == sizeof accepted ? 0 : 1);
        }
        close(control[0]);
        close(result[1]);
        close(ready[1]);
        m_control = control[1];
        m_result = result[0];
        char answer = 'n';
        m_bListening = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~Squatter() { Connections(); }
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;

    bool IsListening() const { return m_bListening; }

    // Stops it; the connections it accepted (-1 when it could not tell).
    int Connections() {
        if (m_pid <= 0) {
            return m_count;
        }
        close(m_control);
        int accepted = -1;
        if (read(m_result, &accepted, sizeof accepted) == sizeof accepted) {
            m_count = accepted;
        }
        close(m_result);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        unlink(m_path.c_str());
        return m_count;
    }

private:
    std::string m_path;
    pid_t m_pid = -1;
    int m_control = -1;
    int m_result = -1;
    int m_count = -1;
    bool m_bListening = false;
};

// The name earlier versions worked out for a profile and installation, which anyone could.
std::string FormerPipeName(const std::string& programDir) {
    const std::string profile = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
    uint64_t hash = 14695981039346656037ull;
    for (const char c : programDir + '\n' + profile) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "quorix-print-%u-%016llx", static_cast<unsigned>(getuid()),
                  static_cast<unsigned long long>(hash));
    return name;
}

// LD_LIBRARY_PATH in a process's environment; nothing when it has none.
std::optional<QByteArray> LibraryPathOf(pid_t pid) {
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly)) {
        return QByteArray("<unreadable>");
    }
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        if (entry.startsWith("LD_LIBRARY_PATH=")) {
            return entry.mid(16);
        }
    }
    return std::nullopt;
}

class PrintIsolationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }

    void SetUp() override {
        m_previousBox = SetBoxResponder([this](const BoxRequest& request) {
            m_boxes.push_back(request.text.toStdString());
            return BoxAnswer::Ok;
        });
        m_office.Prepare();
    }
    void TearDown() override { SetBoxResponder(m_previousBox); }

    // One print command to its end; whether it showed the preview (nothing: it did not end).
    std::optional<bool> Print(CPrintJob& job) {
        std::optional<bool> shown;
        const QMetaObject::Connection c =
            QObject::connect(&job, &CPrintJob::Finished, [&shown](bool s) { shown = s; });
        job.Start(QStringLiteral("     接地阻抗/3A/双频"));
        WaitFor([&shown] { return shown.has_value(); }, 120000);
        QObject::disconnect(c);
        return shown;
    }

    std::string Boxes() const {
        std::string text;
        for (const std::string& box : m_boxes) {
            text += "[" + box + "] ";
        }
        return text;
    }

    OfficeEnvironment m_office;
    std::vector<std::string> m_boxes;
    BoxResponder m_previousBox;
};

// A listener on the name earlier versions worked out (another user's when the test runs as
// root, else the operator's own other program), and another user's socket on the very name the
// program keeps: neither is ever connected to, and the record still reaches the preview.
TEST_F(PrintIsolationTest, SquattedPipeIsNeverConnectedToAndPrintingWorks) {
    const bool root = geteuid() == 0;
    {
        SCOPED_TRACE("the name anyone could work out");
        Squatter squatter(FormerPipeName(m_office.ProgramDir()), root ? kOther : geteuid());
        ASSERT_TRUE(squatter.IsListening());
        CPrintJob job(nullptr);
        EXPECT_EQ(Print(job), std::optional<bool>(true)) << Boxes();
        EXPECT_EQ(squatter.Connections(), 0);
        EXPECT_EQ(OfficeInstances(m_office), 1u);
    }
    if (!root) {
        GTEST_SKIP() << "another user's socket needs root to be made";
    }
    m_office.Stop();
    {
        SCOPED_TRACE("another user's socket on the name kept");
        // The name shows in LibreOffice's command line; once its socket is gone (removed as
        // stale), another user's may take the place.
        unlink(("/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + m_office.Pipe()).c_str());
        Squatter squatter(m_office.Pipe(), kOther);
        ASSERT_TRUE(squatter.IsListening());
        CPrintJob job(nullptr);
        EXPECT_EQ(Print(job), std::optional<bool>(true)) << Boxes();
        EXPECT_EQ(squatter.Connections(), 0);
        // A new name was chosen and kept; the LibreOffice listening on it shows the preview.
        const std::string squatted = m_office.Pipe();
        m_office.RefreshPipe();
        EXPECT_NE(m_office.Pipe(), squatted);
        EXPECT_EQ(OfficeInstances(m_office), 1u);
    }
}

// LibreOffice outlives the program and hands its environment on: it gets LD_LIBRARY_PATH as
// the operator gave it to the program (or none), not the UNO libraries' folder the helper
// needs.
TEST_F(PrintIsolationTest, LibreOfficeGetsTheOperatorsLibraryPath) {
    const QByteArray previous = qgetenv("LD_LIBRARY_PATH");
    const bool hadPrevious = qEnvironmentVariableIsSet("LD_LIBRARY_PATH");
    for (const std::optional<QByteArray>& given :
         {std::optional<QByteArray>("/opt/quorix-test/lib"), std::optional<QByteArray>()}) {
        SCOPED_TRACE(given ? given->toStdString() : "none");
        if (given) {
            qputenv("LD_LIBRARY_PATH", *given);
        } else {
            qunsetenv("LD_LIBRARY_PATH");
        }
        m_office.Stop();
        CPrintJob job(nullptr);
        EXPECT_EQ(Print(job), std::optional<bool>(true)) << Boxes();
        const std::vector<pid_t> pids = m_office.OfficeProcesses();
        ASSERT_FALSE(pids.empty());
        for (const pid_t pid : pids) {
            EXPECT_EQ(LibraryPathOf(pid), given) << "process " << pid;
        }
    }
    if (hadPrevious) {
        qputenv("LD_LIBRARY_PATH", previous);
    } else {
        qunsetenv("LD_LIBRARY_PATH");
    }
}

// The program is killed (as by the system or the operator): the LibreOffice it made ready and
// that showed nothing goes too; one that shows the operator a preview stays.
TEST_F(PrintIsolationTest, KilledProgramTakesItsUnusedLibreOfficeAlongButNoPreview) {
    const struct {
        const char* mode;
        const char* said;
        bool stays;
    } cases[] = {{"prepare", "prepared", false}, {"print", "shown", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(OfficeInstances(m_office), 0u);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(QUORIX_PRINT_SESSION_CHILD), {QString::fromUtf8(c.mode)});
        QByteArray said;
        while (!said.contains('\n') && program.waitForReadyRead(120000)) {
            said += program.readAllStandardOutput();
        }
        ASSERT_EQ(said.trimmed(), QByteArray(c.said));
        ASSERT_EQ(OfficeInstances(m_office), 1u);
        program.kill();
        ASSERT_TRUE(program.waitForFinished(10000));
        if (c.stays) {
            Wait(8000);
            EXPECT_EQ(OfficeInstances(m_office), 1u) << "the preview was closed";
        } else {
            EXPECT_TRUE(WaitFor([this] { return m_office.OfficeProcesses().empty(); }, 60000))
                << "the unused LibreOffice outlived the killed program";
        }
        m_office.Stop();
    }
}

// A print that fails because the LibreOffice started for it never answers: that LibreOffice
// is ended with the failure, not left running.
TEST_F(PrintIsolationTest, LibreOfficeThatNeverAnswersIsEndedWithTheFailedPrint) {
    // An installation of links to the real one, with an soffice that starts and hangs.
    const QTemporaryDir fake;
    ASSERT_TRUE(fake.isValid());
    const QString pidFile = fake.filePath(QStringLiteral("soffice.pid"));
    const QString program =
        FakeOffice(m_office.ProgramDir(), fake.path(),
                   "#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + "'\nexec sleep 600\n");
    ASSERT_FALSE(program.isEmpty());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(program) + ':' + path);

    CPrintJob job(nullptr);
    job.SetTimeLimit(std::chrono::milliseconds(4000));
    EXPECT_EQ(Print(job), std::optional<bool>(false));
    qputenv("PATH", path);
    QFile written(pidFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const pid_t hung = written.readAll().trimmed().toInt();
    ASSERT_GT(hung, 0);
    auto running = [hung] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(hung));
        // Gone, or a zombie nobody has reaped yet.
        return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
    };
    EXPECT_TRUE(WaitFor([&running] { return !running(); }, 30000))
        << "the LibreOffice that never answered runs on";
    if (running()) {
        kill(hung, SIGKILL);
    }
}

}  // namespace

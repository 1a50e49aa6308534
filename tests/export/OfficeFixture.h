#pragma once
// A real LibreOffice for the print tests: a private Xvfb display and a fresh profile per test,
// so that the LibreOffice the print helper starts is this test's own (its pipe name follows the
// profile), the processes of that LibreOffice found by their listening pipe, and a UNO
// connection of the test's own to read back what the helper made.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "export/OfficeLocation.h"

// Runs the Qt loop for milliseconds.
inline void Wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the Qt loop until done() or timeout; true once done() has been seen true (a passing
// state, such as a process that has started and ended again, is not asked for twice).
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (done()) {
            return true;
        }
        if (timer.elapsed() >= timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) {
            return true;
        }
        Wait(10);
    }
}

// An installation in folder made of links to the real one in realProgramDir, but with
// soffice replaced by the shell script given: a LibreOffice that fails or hangs. Its program
// folder, or empty after a failure of the test.
inline QString FakeOffice(const std::string& realProgramDir, const QString& folder,
                          const QByteArray& sofficeScript) {
    const QString program = folder + QStringLiteral("/program");
    if (!QDir().mkpath(program)) {
        ADD_FAILURE() << "cannot make " << program.toStdString();
        return {};
    }
    const QDir real(QString::fromStdString(realProgramDir));
    for (const QString& name : real.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (name != QStringLiteral("soffice") &&
            !QFile::link(real.filePath(name), program + u'/' + name)) {
            ADD_FAILURE() << "cannot link " << name.toStdString();
            return {};
        }
    }
    QFile soffice(program + QStringLiteral("/soffice"));
    if (!soffice.open(QIODevice::WriteOnly) || soffice.write(sofficeScript) < 0 ||
        !soffice.flush() ||
        !soffice.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                QFile::ExeOther)) {
        ADD_FAILURE() << "cannot write " << soffice.fileName().toStdString();
        return {};
    }
    return program;
}

class OfficeEnvironment {
public:
    // A private display and a fresh profile for this process and what it starts.
    void Prepare() {
        ASSERT_TRUE(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("SAL_USE_VCLPLUGIN", "gen");
        // The display (and with it LibreOffice) goes when this test process dies.
        m_xvfb.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1280x1024x24")});
        ASSERT_TRUE(m_xvfb.waitForStarted(10000));
        QByteArray display;
        while (!display.contains('\n') && m_xvfb.waitForReadyRead(30000)) {
            display += m_xvfb.readAllStandardOutput();
        }
        ASSERT_TRUE(display.contains('\n')) << "Xvfb gave no display";
        qputenv("DISPLAY", ":" + display.trimmed());
        const std::optional<std::string> dir = FindOfficeProgramDir(DefaultOfficeSearch());
        ASSERT_TRUE(dir.has_value()) << "LibreOffice is not installed";
        m_programDir = *dir;
        m_pipe = OfficePipeName(m_programDir);
    }

    ~OfficeEnvironment() {
        Stop();
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished(10000);
        }
    }

    const std::string& ProgramDir() const { return m_programDir; }
    const std::string& Pipe() const { return m_pipe; }
    // The pipe name kept for the profile now (a helper may have chosen a new one).
    void RefreshPipe() { m_pipe = OfficePipeName(m_programDir); }

    // The processes of the LibreOffice listening on this test's pipe.
    std::vector<pid_t> OfficeProcesses() const {
        std::vector<pid_t> pids;
        if (m_pipe.empty()) {
            return pids;
        }
        const QByteArray accept = QByteArray("--accept=pipe,name=") + m_pipe.c_str() + ";urp;";
        DIR* proc = opendir("/proc");
        while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
            char* end = nullptr;
            const long pid = strtol(entry->d_name, &end, 10);
            if (*end != '\0' || pid <= 0) {
                continue;
            }
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) &&
                cmdline.readAll().split('\0').contains(accept)) {
                pids.push_back(static_cast<pid_t>(pid));
            }
        }
        if (proc != nullptr) {
            closedir(proc);
        }
        return pids;
    }

    void Signal(int signal) const {
        for (const pid_t pid : OfficeProcesses()) {
            kill(pid, signal);
        }
    }

    // Ends this test's LibreOffice: asked first, killed after a generous wait.
    void Stop() const {
        Signal(SIGCONT);
        Signal(SIGTERM);
        QElapsedTimer timer;
        timer.start();
        while (!OfficeProcesses().empty() && timer.elapsed() < 30000) {
            Wait(100);
        }
        Signal(SIGKILL);
        while (!OfficeProcesses().empty() && timer.elapsed() < 40000) {
            Wait(100);
        }
    }

    const QTemporaryDir& Home() const { return m_home; }

private:
    QTemporaryDir m_home;
    QProcess m_xvfb;
    std::string m_programDir;
    std::string m_pipe;
};

// The LibreOffice processes (soffice.bin itself, not its launcher) listening on the test's pipe.
inline size_t OfficeInstances(const OfficeEnvironment& office) {
    size_t count = 0;
    for (const pid_t pid : office.OfficeProcesses()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "soffice.bin") {
            ++count;
        }
    }
    return count;
}

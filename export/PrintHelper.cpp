/*
 * Keeps the program's side of a print session as a pipe, and builds and ends helper processes.
 * Each helper inherits the pipe's read end. The session holds the write end: a byte written there
 * asks for 'k' or 'e', and closing it ends the session. Process combines Environment and Arguments
 * with that descriptor. FindPrintHelper pairs an installation found by FindOfficeProgramDir with
 * the helper found by PrintHelperPath.
 */
#include "export/PrintHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include "export/OfficeLocation.h"

namespace {
const QString kHelperName = QStringLiteral("quorix-print");
}  // namespace

CPrintSession::CPrintSession() {
    int fds[2];
    // Both ends are close-on-exec, so other children never inherit them. If pipe2 fails, both stay
    // -1 and helpers are started without --watch-fd.
    if (pipe2(fds, O_CLOEXEC) == 0) {
        m_read = fds[0];
        m_write = fds[1];
        // The window never waits on it.
        fcntl(m_write, F_SETFL, O_NONBLOCK);
    }
}

CPrintSession::~CPrintSession() {
    End();
}

void CPrintSession::End() {
    // Closing the write end lets a keeper's read on its inherited read end see end of file.
    // Setting each end to -1 lets End run twice, as it does from the destructor.
    if (m_write >= 0) {
        close(m_write);
        m_write = -1;
    }
    if (m_read >= 0) {
        close(m_read);
        m_read = -1;
    }
}

void CPrintSession::Say(char what) {
    // This process holds the reading end too: no keeper listening is no broken pipe.
    if (m_write >= 0) {
        // The result is ignored: with the write end non-blocking, a full pipe drops the byte
        // instead of stalling the window.
        [[maybe_unused]] const ssize_t n = write(m_write, &what, 1);
    }
}

QProcessEnvironment PrintHelper::Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString libraries = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
    // With officeDir /usr/lib/libreoffice/program and LD_LIBRARY_PATH /a, the helper gets
    // /usr/lib/libreoffice/program:/a.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                       libraries.isEmpty() ? officeDir : officeDir + u':' + libraries);
    return environment;
}

QStringList PrintHelper::Arguments(const QStringList& extra,
                                   std::chrono::milliseconds deadline) const {
    // With extra {"--prepare"} and 5000 ms the result is: --prepare --office DIR --deadline-ms
    // 5000.
    return extra + QStringList{QStringLiteral("--office"), officeDir,
                               QStringLiteral("--deadline-ms"), QString::number(deadline.count())};
}

QProcess* PrintHelper::Process(QObject* owner, const QStringList& mode,
                               std::chrono::milliseconds deadline,
                               const CPrintSession& session) const {
    auto* process = new QProcess(owner);
    process->setProcessEnvironment(Environment());
    process->setProgram(program);
    QStringList arguments = Arguments(mode, deadline);
    if (const int watch = session.WatchFd(); watch >= 0) {
        arguments += {QStringLiteral("--watch-fd"), QString::number(watch)};
        // Inherited by this helper alone (and the keeper it leaves).
        process->setChildProcessModifier([watch] { fcntl(watch, F_SETFD, 0); });
    }
    process->setArguments(arguments);
    return process;
}

void EndPrintHelper(QProcess* process, bool wait) {
    // Disconnects every receiver, so no finished or error signal reaches the owner while the
    // helper is being ended.
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        if (!wait) {
            process->deleteLater();
        }
        return;
    }
    process->terminate();
    if (wait) {
        // Allows 300 ms to end after terminate, then kills and waits up to 1000 ms more.
        if (!process->waitForFinished(300)) {
            process->kill();
            process->waitForFinished(1000);
        }
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // The timer is parented to the process, so it is dropped if the process is deleted first.
    QTimer::singleShot(1000, process, [process] { process->kill(); });
}

QString PrintHelperPath() {
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {dir + u'/' + kHelperName, dir + QStringLiteral("/../libexec/quorix/") + kHelperName}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            return info.absoluteFilePath();
        }
    }
    return QStandardPaths::findExecutable(kHelperName);
}

std::optional<PrintHelper> FindPrintHelper() {
    // Looks for LibreOffice first: without an installation, the helper is not searched for.
    const std::optional<std::string> office = FindOfficeProgramDir(DefaultOfficeSearch());
    if (!office) {
        return std::nullopt;
    }
    QString program = PrintHelperPath();
    if (program.isEmpty()) {
        return std::nullopt;
    }
    return PrintHelper{std::move(program), QString::fromStdString(*office)};
}

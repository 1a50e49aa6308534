#include "export/OfficeWarmup.h"

#include "export/PrintStatus.h"
#include "platform/Logging.h"

namespace {

// The helper that ends an unused LibreOffice waits this long for one that is still starting.
constexpr std::chrono::milliseconds kEndDeadline{30000};

bool Says(const QByteArray& output, const char* line) {
    return output.split('\n').contains(QByteArray(line));
}

}  // namespace

COfficeWarmup::COfficeWarmup(QObject* parent) : QObject(parent) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        qCInfo(lcPrint) << "LibreOffice preparation ended after its time limit";
        Forget();
        Over();
    });
}

COfficeWarmup::~COfficeWarmup() {
    EndSession(false);
}

qint64 COfficeWarmup::HelperProcessId() const {
    return m_process != nullptr ? m_process->processId() : 0;
}

void COfficeWarmup::Start(std::chrono::milliseconds timeLimit) {
    if (m_started || m_ended) {
        return;
    }
    m_started = true;
    m_helper = FindPrintHelper();
    if (!m_helper) {
        return;
    }
    m_process = new QProcess(this);
    m_process->setProcessEnvironment(m_helper->Environment());
    m_process->setProgram(m_helper->program);
    m_process->setArguments(
        m_helper->Arguments({QStringLiteral("--prepare")}, timeLimit - timeLimit / 6));
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] { ReadOutput(m_process); });
    connect(m_process, &QProcess::finished, this, &COfficeWarmup::OnHelperFinished);
    connect(m_process, &QProcess::errorOccurred, this, &COfficeWarmup::OnHelperError);
    qCInfo(lcPrint) << "preparing LibreOffice in" << m_helper->officeDir;
    m_limit.start(timeLimit);
    m_process->start();
}

void COfficeWarmup::ReadOutput(QProcess* process) {
    m_output += process->readAllStandardOutput();
    m_startedOffice = m_startedOffice || Says(m_output, kPrepareStartingLine);
    if (!m_bReady && Says(m_output, kPrepareListeningLine)) {
        m_bReady = true;
        emit Ready();
    }
}

void COfficeWarmup::OnHelperFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    ReadOutput(m_process);
    qCInfo(lcPrint) << "LibreOffice preparation ended with" << exitStatus << exitCode
                    << QString::fromUtf8(m_output).trimmed();
    Forget();
    Over();
}

void COfficeWarmup::OnHelperError(QProcess::ProcessError error) {
    // Every other error ends in finished().
    if (error == QProcess::FailedToStart && m_process != nullptr) {
        qCInfo(lcPrint) << "LibreOffice preparation failed to start:" << m_process->errorString();
        Forget();
        Over();
    }
}

void COfficeWarmup::Over() {
    if (!m_bReady) {
        m_bReady = true;
        emit Ready();
    }
    emit Finished();
}

bool COfficeWarmup::Forget() {
    m_limit.stop();
    if (m_process == nullptr) {
        return false;
    }
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    bool starting = false;
    if (process->state() != QProcess::NotRunning) {
        // Asked first (it ends at once); what it wrote before tells whether it started
        // LibreOffice.
        process->terminate();
        if (!process->waitForFinished(300)) {
            process->kill();
            process->waitForFinished(1000);
        }
        m_output += process->readAllStandardOutput();
        m_startedOffice = m_startedOffice || Says(m_output, kPrepareStartingLine);
        // Not yet answering: the one ending it waits for its pipe.
        starting = m_startedOffice && !Says(m_output, kPrepareListeningLine);
    }
    process->deleteLater();
    return starting;
}

void COfficeWarmup::EndSession(bool keepOffice) {
    if (m_ended) {
        return;
    }
    m_ended = true;
    const bool starting = Forget();
    if (!m_startedOffice || keepOffice || !m_helper) {
        return;
    }
    QProcess end;
    end.setProcessEnvironment(m_helper->Environment());
    end.setProgram(m_helper->program);
    QStringList mode{QStringLiteral("--end-unused")};
    if (starting) {
        mode.append(QStringLiteral("--starting"));
    }
    end.setArguments(m_helper->Arguments(mode, kEndDeadline));
    end.setStandardInputFile(QProcess::nullDevice());
    end.setStandardOutputFile(QProcess::nullDevice());
    end.setStandardErrorFile(QProcess::nullDevice());
    qCInfo(lcPrint) << "ending the unused LibreOffice";
    if (!end.startDetached()) {
        qCInfo(lcPrint) << "cannot run" << m_helper->program << "to end LibreOffice";
    }
}

/*
 * Runs the helper once per session in --prepare mode and follows it through its standard output.
 * The starting and listening lines it prints set StartedOffice and Ready. Each way the preparation
 * ends (the helper finishing, failing to start, or this object's own time limit) goes through
 * Forget and then Over, so Ready comes before Finished. Forget is the only place the helper is
 * dropped: it stops the timer, ends the process and takes in its last output. EndSession sets
 * m_ended, so a later Start does nothing.
 */
#include "export/OfficeWarmup.h"

#include "export/PrintStatus.h"
#include "platform/Logging.h"

namespace {

// Looks for an exact whole line in everything read so far, so a line that arrives in two reads is
// found once both parts are in.
bool Says(const QByteArray& output, const char* line) {
    return output.split('\n').contains(QByteArray(line));
}

}  // namespace

COfficeWarmup::COfficeWarmup(std::shared_ptr<CPrintSession> session, QObject* parent)
    : QObject(parent), m_session(std::move(session)) {
    m_limit.setSingleShot(true);
    // This timer ends the helper from this side; the helper's own deadline is shorter, so it
    // normally reports first.
    connect(&m_limit, &QTimer::timeout, this, [this] {
        qCInfo(lcPrint) << "LibreOffice preparation ended after its time limit";
        Forget();
        Over();
    });
}

COfficeWarmup::~COfficeWarmup() {
    EndSession();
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
    qCInfo(lcPrint) << "preparing LibreOffice in" << m_helper->officeDir;
    m_limit.start(timeLimit);
    // The helper gets five sixths of the limit: with a 6000 ms limit it has 5000 ms, so it can
    // report no answer before m_limit fires.
    m_process = m_helper->Process(this, {QStringLiteral("--prepare")}, timeLimit - timeLimit / 6,
                                  *m_session);
    connect(m_process, &QProcess::finished, this, &COfficeWarmup::OnHelperFinished);
    connect(m_process, &QProcess::errorOccurred, this, &COfficeWarmup::OnHelperError);
    // The preparation sends no record, so the helper's standard input is empty.
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] { ReadOutput(m_process); });
    m_process->start();
}

void COfficeWarmup::ReadOutput(QProcess* process) {
    m_output += process->readAllStandardOutput();
    // Once seen, the starting line stays true; output is kept whole, so the check is repeated on
    // every read.
    m_startedOffice = m_startedOffice || Says(m_output, kPrepareStartingLine);
    if (!m_bReady && Says(m_output, kPrepareListeningLine)) {
        m_bReady = true;
        emit Ready();
    }
}

void COfficeWarmup::OnHelperFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    // Takes in output still buffered when the process ends, since a listening line may arrive only
    // now.
    ReadOutput(m_process);
    qCInfo(lcPrint) << "LibreOffice preparation ended with" << exitStatus << exitCode
                    << QString::fromUtf8(m_output).trimmed();
    // The process no longer runs here, so Forget's wait returns at once and the object is deleted
    // later.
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
    // Ready is emitted even after a failure, so a print waiting on it goes ahead and reports its
    // own outcome.
    if (!m_bReady) {
        m_bReady = true;
        emit Ready();
    }
    emit Finished();
}

void COfficeWarmup::Forget() {
    m_limit.stop();
    if (m_process == nullptr) {
        return;
    }
    QProcess* process = m_process;
    m_process = nullptr;
    // What it wrote before it ended tells whether it started LibreOffice.
    EndPrintHelper(process, true);
    m_output += process->readAllStandardOutput();
    m_startedOffice = m_startedOffice || Says(m_output, kPrepareStartingLine);
    process->deleteLater();
}

void COfficeWarmup::EndSession() {
    if (m_ended) {
        return;
    }
    // Set before Forget, so that Start, which checks m_ended, never starts another helper after
    // the session ends.
    m_ended = true;
    Forget();
}

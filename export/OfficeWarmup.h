#pragma once
// LibreOffice made ready for the first print ahead of need. Starting LibreOffice and loading
// Writer takes about a second; done in the background (quorix-print --prepare) as soon as there
// is a record to print, it is over by the time the operator presses 打印. At most once per
// session, and only where LibreOffice is installed. A LibreOffice started this way that has
// shown no document is ended again when the session ends (by the keeper the helper leaves
// beside it, which watches the session: see CPrintSession).

#include <QObject>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "export/PrintHelper.h"

class COfficeWarmup : public QObject {
    Q_OBJECT
public:
    COfficeWarmup(std::shared_ptr<CPrintSession> session, QObject* parent = nullptr);
    // Ends the preparation (see EndSession).
    ~COfficeWarmup() override;
    COfficeWarmup(const COfficeWarmup&) = delete;
    COfficeWarmup& operator=(const COfficeWarmup&) = delete;

    // Starts the preparation, the first time only; returns at once. The helper is ended after
    // timeLimit if it has not finished.
    void Start(std::chrono::milliseconds timeLimit);

    bool IsRunning() const { return m_process != nullptr; }
    // Whether a print must still wait: the preparation runs and LibreOffice does not yet answer.
    bool IsPending() const { return m_process != nullptr && !m_bReady; }
    // Whether Start has been called.
    bool WasStarted() const { return m_started; }
    // Whether the preparation started a LibreOffice (rather than finding one running).
    bool StartedOffice() const { return m_startedOffice; }
    // The helper's process id while it runs; 0 otherwise.
    qint64 HelperProcessId() const;

    // The session ends: a preparation still running is ended, and none starts any more. (A
    // LibreOffice it started is ended by its keeper once the session is over, unless it has
    // shown a document or shows a window.) Returns at once.
    void EndSession();

signals:
    // A print may go ahead: LibreOffice answers, or the preparation is over whatever its
    // outcome. Once.
    void Ready();
    // The preparation is over.
    void Finished();

private:
    // Takes in what the helper has written.
    void ReadOutput(QProcess* process);
    void OnHelperFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void OnHelperError(QProcess::ProcessError error);
    // Forgets the helper, ending it when it still runs.
    void Forget();
    // The preparation is over: Ready (unless said before), then Finished.
    void Over();

    std::shared_ptr<CPrintSession> m_session;
    std::optional<PrintHelper> m_helper;
    QProcess* m_process = nullptr;
    QTimer m_limit;
    QByteArray m_output;
    bool m_bReady = false;
    bool m_started = false;
    bool m_startedOffice = false;
    bool m_ended = false;
};

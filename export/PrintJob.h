#pragma once
// The print command. Where LibreOffice is installed, the record goes to a new LibreOffice Writer
// document shown in print preview, made by the helper process quorix-print: the program starts
// it, hands it the record and goes on with its event loop (the clock runs, the instrument's
// frames are handled, the window can be closed) until the helper reports by its exit status
// and one line of text. Where LibreOffice (or the helper) is not installed, Qt's own print
// preview of the record opens instead. The job also makes LibreOffice ready ahead of the first
// print (see COfficeWarmup) when asked to.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "export/PrintHelper.h"

class COfficeWarmup;
class QWidget;

class CPrintJob : public QObject {
    Q_OBJECT
public:
    // Longest time for the helper, LibreOffice's start included; then it is ended and the
    // operator may print again.
    static constexpr std::chrono::milliseconds kTimeLimit{60000};

    // Messages go to boxes over parent.
    explicit CPrintJob(QWidget* parent);
    ~CPrintJob() override;
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    // Prints panelText. A print while the last one still runs is refused with a message. While
    // LibreOffice is being started ahead of need the print waits until it answers, and then goes
    // on in it. Returns at once.
    void Start(const QString& panelText);

    // Makes LibreOffice ready for a print in the background, the first time only (a record is
    // shown that the operator may print), unless a print has gone to LibreOffice before.
    // Returns at once.
    void Prepare();
    // The session ends (the window closes): a LibreOffice started in it that has shown no
    // preview is ended (by the keeper each started LibreOffice has, which also acts when the
    // program is killed). Returns at once.
    void EndSession();

    bool IsRunning() const { return m_process != nullptr || m_bWaiting; }
    // Whether the print waits for the LibreOffice being started ahead of need.
    bool IsWaiting() const { return m_bWaiting; }
    // The helper's process id while it runs; 0 otherwise.
    qint64 HelperProcessId() const;
    COfficeWarmup* Warmup() const { return m_warmup; }
    void SetTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

signals:
    // What the status bar's message pane shows (empty: its normal text), for timeoutMs
    // milliseconds (0: until the next text).
    void StatusText(const QString& text, int timeoutMs);
    // The command has come to its end: shown tells whether a print preview opened.
    void Finished(bool shown);

private:
    // Runs the helper on the record waiting to be printed.
    void StartHelper();
    void OnHelperFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void OnHelperError(QProcess::ProcessError error);
    void OnTimeLimit();
    // Forgets the helper (ending it when it still runs), then reports.
    void Done(bool shown, const QString& message);

    QWidget* m_parent;
    std::shared_ptr<CPrintSession> m_session;
    COfficeWarmup* m_warmup;
    std::optional<PrintHelper> m_helper;
    QProcess* m_process = nullptr;
    QTimer m_limit;
    std::chrono::milliseconds m_timeLimit = kTimeLimit;
    // The record of a print that waits for the preparation.
    QString m_strRecord;
    bool m_bWaiting = false;
    // A print has gone to LibreOffice in this session, and a preview has been shown.
    bool m_bPrinted = false;
    bool m_bShown = false;
};

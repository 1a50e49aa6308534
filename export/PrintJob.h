#pragma once
// The print command. Where LibreOffice is installed, the record goes to a new LibreOffice Writer
// document shown in print preview, made by the helper process quorix-print: the program starts
// it, hands it the record and goes on with its event loop (the clock runs, the instrument's
// frames are handled, the window can be closed) until the helper reports by its exit status
// and one line of text. Where LibreOffice (or the helper) is not installed, Qt's own print
// preview of the record opens instead.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <chrono>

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

    // Prints panelText. A print while the helper of the last one still runs is refused with a
    // message. Returns at once when the helper is started.
    void Start(const QString& panelText);

    bool IsRunning() const { return m_process != nullptr; }
    // The helper's process id while it runs; 0 otherwise.
    qint64 HelperProcessId() const;
    void SetTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    // The helper beside this executable, in ../libexec/quorix or in PATH; empty when none.
    static QString HelperPath();

signals:
    // What the status bar's message pane shows (empty: its normal text), for timeoutMs
    // milliseconds (0: until the next text).
    void StatusText(const QString& text, int timeoutMs);
    // The command has come to its end: shown tells whether a print preview opened.
    void Finished(bool shown);

private:
    void OnHelperFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void OnHelperError(QProcess::ProcessError error);
    void OnTimeLimit();
    // Forgets the helper (ending it when it still runs), then reports.
    void Done(bool shown, const QString& message);

    QWidget* m_parent;
    QProcess* m_process = nullptr;
    QTimer m_limit;
    std::chrono::milliseconds m_timeLimit = kTimeLimit;
};

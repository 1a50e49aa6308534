#include "export/PrintJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <algorithm>

#include "export/OfficeWarmup.h"
#include "export/PrintStatus.h"
#include "export/RecordFile.h"
#include "export/RecordPreview.h"
#include "platform/MessageBox.h"

namespace {

const QString kHelperName = QStringLiteral("quorix-print");

QString StartingText() {
    return CPrintJob::tr("正在启动 LibreOffice…");
}

// The operator's message for a helper that ended with status, detail being its line.
QString FailureMessage(int status, const QString& detail) {
    switch (status) {
        case kPrintOfficeMissing:
            return CPrintJob::tr(
                "未找到 LibreOffice，无法打印测试记录。\n请安装 LibreOffice Writer。");
        case kPrintCannotStart:
            return CPrintJob::tr("LibreOffice 无法启动，无法打印测试记录。\n%1").arg(detail);
        case kPrintNoAnswer:
            return CPrintJob::tr("LibreOffice 没有响应，无法打印测试记录。\n%1").arg(detail);
        case kPrintFailed:
            return CPrintJob::tr("LibreOffice 操作失败，无法打印测试记录。\n%1").arg(detail);
        default:
            return CPrintJob::tr("打印程序 %1 出错，无法打印测试记录。\n%2")
                .arg(kHelperName, detail);
    }
}

// The last line of text that is not empty.
QString LastLine(const QByteArray& output) {
    const QStringList lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = lines.size(); i-- > 0;) {
        const QString line = lines[i].trimmed();
        if (!line.isEmpty()) {
            return line;
        }
    }
    return {};
}

}  // namespace

CPrintJob::CPrintJob(QWidget* parent)
    : QObject(parent), m_parent(parent), m_warmup(new COfficeWarmup(this)) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &CPrintJob::OnTimeLimit);
    connect(m_warmup, &COfficeWarmup::Ready, this, [this] {
        if (m_bWaiting) {
            m_bWaiting = false;
            StartHelper();
        }
    });
}

CPrintJob::~CPrintJob() {
    // The window closes without waiting: the helper is ended (asked first, so that it removes
    // its files), LibreOffice runs on once it has shown a preview.
    if (m_process != nullptr) {
        m_process->disconnect(this);
        m_process->terminate();
        if (!m_process->waitForFinished(300)) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
    EndSession();
}

qint64 CPrintJob::HelperProcessId() const {
    return m_process != nullptr ? m_process->processId() : 0;
}

void CPrintJob::Prepare() {
    // Once a print has gone to LibreOffice, that print starts it: a preparation beside it could
    // only race it.
    if (!m_bPrinted) {
        m_warmup->Start(m_timeLimit);
    }
}

void CPrintJob::EndSession() {
    m_warmup->EndSession(m_bShown);
}

void CPrintJob::Start(const QString& panelText) {
    if (IsRunning()) {
        ShowMessage(m_parent,
                    tr("LibreOffice 正在启动，上一份测试记录还没有打开。\n请稍后再打印。"));
        return;
    }
    m_helper = FindPrintHelper();
    if (!m_helper) {
        // No LibreOffice here (or a program built without it): Qt's own preview.
        ShowRecordPreview(m_parent, panelText);
        emit Finished(true);
        return;
    }
    m_strRecord = panelText;
    m_bPrinted = true;
    emit StatusText(StartingText(), 0);
    m_limit.start(m_timeLimit);
    if (m_warmup->IsPending()) {
        // LibreOffice is being started already: a second start would only race it.
        m_bWaiting = true;
        return;
    }
    StartHelper();
}

void CPrintJob::StartHelper() {
    m_process = new QProcess(this);
    m_process->setProcessEnvironment(m_helper->Environment());
    m_process->setProgram(m_helper->program);
    // The helper reports a LibreOffice that does not answer itself, a little before the limit
    // (of which the wait for the preparation may have taken a part).
    // (A coarse timer may count a little past the limit itself.)
    const std::chrono::milliseconds remaining{
        std::clamp<qint64>(m_limit.remainingTime(), 6, static_cast<qint64>(m_timeLimit.count()))};
    m_process->setArguments(m_helper->Arguments({}, remaining - remaining / 6));
    connect(m_process, &QProcess::finished, this, &CPrintJob::OnHelperFinished);
    connect(m_process, &QProcess::errorOccurred, this, &CPrintJob::OnHelperError);
    m_process->start();
    if (m_process != nullptr) {
        m_process->write(RecordLines(m_strRecord).join(u'\n').toUtf8());
        m_process->closeWriteChannel();
    }
}

void CPrintJob::OnHelperFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    // The helper's fixed lines come in the language of the window; a line with a path or a
    // system's text in it stays as the helper wrote it.
    const QByteArray report = LastLine(m_process->readAllStandardOutput()).toUtf8();
    const QString line = QCoreApplication::translate("quorix-print", report.constData());
    const QString errors = LastLine(m_process->readAllStandardError());
    if (exitStatus == QProcess::NormalExit && exitCode == kPrintShown) {
        m_bShown = true;
        Done(true, QString());
        emit StatusText(line.isEmpty() ? tr("测试记录已在 LibreOffice 打印预览中打开。") : line,
                        5000);
        return;
    }
    QString detail = line;
    if (exitStatus != QProcess::NormalExit) {
        detail = tr("%1 异常终止。").arg(kHelperName);
    } else if (detail.isEmpty()) {
        // Not a report of its own: the loader or the runtime speaks on standard error.
        detail = errors.isEmpty() ? tr("退出码 %1。").arg(exitCode) : errors;
    }
    Done(false, FailureMessage(exitStatus == QProcess::NormalExit ? exitCode : -1, detail));
}

void CPrintJob::OnHelperError(QProcess::ProcessError error) {
    // Every other error ends in finished().
    if (error == QProcess::FailedToStart && m_process != nullptr) {
        const QString reason = m_process->errorString();
        Done(false, tr("无法运行打印程序 %1，无法打印测试记录。\n%2")
                        .arg(QDir::toNativeSeparators(m_process->program()), reason));
    }
}

void CPrintJob::OnTimeLimit() {
    if (!IsRunning()) {
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_timeLimit).count();
    Done(false, tr("LibreOffice 没有响应，无法打印测试记录。\n"
                   "打印预览 %1 秒后仍未打开，已停止等待。")
                    .arg(seconds));
}

void CPrintJob::Done(bool shown, const QString& message) {
    m_limit.stop();
    m_bWaiting = false;
    if (m_process != nullptr) {
        QProcess* process = m_process;
        m_process = nullptr;
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            // Asked to end (it removes its files), killed a second later if it has not;
            // deleted once it is gone, without waiting for it here.
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->terminate();
            QTimer::singleShot(1000, process, [process] { process->kill(); });
        } else {
            process->deleteLater();
        }
    }
    emit StatusText(QString(), 0);
    // The operator may print again from the message box on.
    if (!message.isEmpty()) {
        ShowMessage(m_parent, message);
    }
    emit Finished(shown);
}

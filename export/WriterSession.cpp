#include "export/WriterSession.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XController2.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <thread>

#include "export/RecordFile.h"

using namespace css;
using rtl::OUString;

namespace {

// LibreOffice normally starts within seconds; a first start with a new profile on a slow machine
// takes longer.
constexpr std::chrono::seconds kStartTimeout{120};
// How long a running LibreOffice may take to open the pipe after the started program handed the
// request over to it and ended.
constexpr std::chrono::seconds kHandOverTimeout{15};
constexpr int kRetryMilliseconds = 250;
// How long the document's window may take to switch to the print preview.
constexpr std::chrono::seconds kPreviewTimeout{10};

// The installation whose UNO runtime this program is linked with.
const char* const kProgramDir = QUORIX_LIBREOFFICE_PROGRAM_DIR;

QString NotFoundMessage() {
    return QStringLiteral("未找到 LibreOffice，无法打印测试记录。\n请安装 LibreOffice Writer。");
}
QString CannotStartMessage(const QString& detail) {
    return QStringLiteral("LibreOffice 无法启动，无法打印测试记录。\n%1").arg(detail);
}
QString FailedMessage(const QString& detail) {
    return QStringLiteral("LibreOffice 操作失败，无法打印测试记录。\n%1").arg(detail);
}

OUString ToOUString(const QString& text) {
    return OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()),
                    static_cast<sal_Int32>(text.size()));
}

QString ToQString(const OUString& text) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getStr()), text.getLength());
}

struct Session {
    QString soffice;  // program the connection was made through
    uno::Reference<uno::XComponentContext> local;
    uno::Reference<uno::XComponentContext> remote;
    // The program last started. Deliberately never deleted while it runs: LibreOffice goes on
    // running after this program ends.
    QProcess* process = nullptr;
};

// Never destroyed: releasing UNO references while the program ends, after the UNO runtime may
// already be gone, can crash.
Session& TheSession() {
    static Session* session = new Session;
    return *session;
}

QString SofficePath() {
    const QString configured = qEnvironmentVariable("QUORIX_SOFFICE");
    return configured.isEmpty() ? QString::fromUtf8(kProgramDir) + QStringLiteral("/soffice")
                                : configured;
}

// Waits without blocking the window: events other than user input keep being handled.
void Pause(int milliseconds) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(milliseconds);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

// The local UNO context, made once from the bootstrap file of the installation whose runtime
// this program uses.
uno::Reference<uno::XComponentContext> LocalContext(QString* detail) {
    Session& session = TheSession();
    if (session.local.is()) {
        return session.local;
    }
    const QString rc = QString::fromUtf8(kProgramDir) + QStringLiteral("/fundamentalrc");
    OUString rcUrl;
    if (!QFileInfo(rc).isFile() ||
        osl::FileBase::getFileURLFromSystemPath(ToOUString(rc), rcUrl) != osl::FileBase::E_None) {
        *detail = QStringLiteral("缺少 %1。").arg(rc);
        return {};
    }
    rtl::Bootstrap::set(OUString("URE_BOOTSTRAP"), rcUrl);
    try {
        session.local = cppu::defaultBootstrap_InitialComponentContext();
    } catch (const cppu::BootstrapException& e) {
        *detail = ToQString(e.getMessage());
    } catch (const uno::Exception& e) {
        *detail = ToQString(e.Message);
    }
    return session.local;
}

uno::Reference<uno::XComponentContext> Resolve(const uno::Reference<uno::XComponentContext>& local,
                                               const OUString& url) {
    try {
        uno::Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
        return uno::Reference<uno::XComponentContext>(resolver->resolve(url), uno::UNO_QUERY);
    } catch (const connection::NoConnectException&) {
        return {};
    }
}

bool Alive(const uno::Reference<uno::XComponentContext>& remote) {
    try {
        return frame::Desktop::create(remote).is();
    } catch (const uno::Exception&) {
        return false;
    }
}

// Reaches the LibreOffice process of this session, starting it when needed. Throws
// uno::Exception from the connection; other failures return an empty reference with *message.
uno::Reference<uno::XComponentContext> Connect(QString* message) {
    Session& session = TheSession();
    const QString soffice = SofficePath();
    const QFileInfo program(soffice);
    if (!program.isFile() || !program.isExecutable()) {
        *message = NotFoundMessage();
        return {};
    }
    if (session.remote.is() && session.soffice == soffice && Alive(session.remote)) {
        return session.remote;
    }
    session.remote.clear();

    QString detail;
    const uno::Reference<uno::XComponentContext> local = LocalContext(&detail);
    if (!local.is()) {
        *message = CannotStartMessage(detail);
        return {};
    }
    const QString pipe = QStringLiteral("quorix_%1").arg(QCoreApplication::applicationPid());
    const OUString url =
        ToOUString(QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe));

    // A LibreOffice started earlier may be listening already.
    uno::Reference<uno::XComponentContext> remote = Resolve(local, url);
    if (!remote.is()) {
        if (session.process != nullptr && session.process->state() == QProcess::NotRunning) {
            delete session.process;
            session.process = nullptr;
        }
        if (session.process == nullptr) {
            auto* process = new QProcess;
            process->setProgram(soffice);
            process->setArguments({QStringLiteral("--nologo"), QStringLiteral("--nodefault"),
                                   QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                                   QStringLiteral("--accept=pipe,name=%1;urp;").arg(pipe)});
            // No pipes to this program: LibreOffice outlives it.
            process->setStandardInputFile(QProcess::nullDevice());
            process->setStandardOutputFile(QProcess::nullDevice());
            process->setStandardErrorFile(QProcess::nullDevice());
            // Its own session, so that signals meant for this program do not reach it.
            process->setChildProcessModifier([] { setsid(); });
            process->start();
            if (!process->waitForStarted(30000)) {
                *message = CannotStartMessage(process->errorString());
                delete process;
                return {};
            }
            session.process = process;
        }
        QDeadlineTimer deadline(kStartTimeout);
        QDeadlineTimer handOver(QDeadlineTimer::Forever);
        while (!(remote = Resolve(local, url)).is()) {
            QProcess* process = session.process;
            if (process->state() != QProcess::NotRunning) {
                process->waitForFinished(0);
            }
            if (process->state() == QProcess::NotRunning && handOver.isForever()) {
                if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
                    *message = CannotStartMessage(
                        QStringLiteral("%1 异常退出（退出码 %2）。")
                            .arg(soffice)
                            .arg(process->exitStatus() == QProcess::NormalExit ? process->exitCode()
                                                                               : -1));
                    return {};
                }
                handOver.setRemainingTime(kHandOverTimeout);
            }
            if (deadline.hasExpired() || handOver.hasExpired()) {
                const std::chrono::seconds waited =
                    deadline.hasExpired() ? kStartTimeout : kHandOverTimeout;
                *message = CannotStartMessage(
                    QStringLiteral("等待 %1 秒后仍无法连接。").arg(waited.count()));
                return {};
            }
            Pause(kRetryMilliseconds);
        }
    }
    session.remote = remote;
    session.soffice = soffice;
    return remote;
}

uno::Reference<frame::XModel> OpenDocument(const uno::Reference<uno::XComponentContext>& context,
                                           const QString& text, bool* created) {
    uno::Reference<frame::XDesktop2> desktop = frame::Desktop::create(context);
    uno::Reference<lang::XComponent> component = desktop->loadComponentFromURL(
        "private:factory/swriter", "_blank", 0, uno::Sequence<beans::PropertyValue>());
    *created = component.is();
    uno::Reference<text::XTextDocument> document(component, uno::UNO_QUERY_THROW);

    uno::Reference<text::XText> body = document->getText();
    const QStringList lines = RecordLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            body->insertControlCharacter(body->getEnd(), text::ControlCharacter::PARAGRAPH_BREAK,
                                         false);
        }
        if (!lines[i].isEmpty()) {
            body->insertString(body->getEnd(), ToOUString(lines[i]), false);
        }
    }

    uno::Reference<frame::XModel> model(document, uno::UNO_QUERY_THROW);
    uno::Reference<frame::XFrame> frame = model->getCurrentController()->getFrame();
    uno::Reference<awt::XWindow> window = frame->getContainerWindow();
    window->setVisible(true);
    uno::Reference<awt::XTopWindow> top(window, uno::UNO_QUERY);
    if (top.is()) {
        top->toFront();
    }
    frame::DispatchHelper::create(context)->executeDispatch(
        uno::Reference<frame::XDispatchProvider>(frame, uno::UNO_QUERY_THROW), ".uno:PrintPreview",
        "", 0, uno::Sequence<beans::PropertyValue>());

    // The dispatch reports no failure: check that the view has become the print preview.
    const QDeadlineTimer deadline(kPreviewTimeout);
    for (;;) {
        // While the view is being replaced the document may have no controller, or one that is
        // being disposed.
        try {
            uno::Reference<frame::XController2> controller(model->getCurrentController(),
                                                           uno::UNO_QUERY);
            if (controller.is() && controller->getViewControllerName() == "PrintPreview") {
                return model;
            }
        } catch (const lang::DisposedException&) {
        }
        if (deadline.hasExpired()) {
            throw uno::RuntimeException(
                ToOUString(QStringLiteral("文档已打开，但无法切换到打印预览。")));
        }
        Pause(kRetryMilliseconds);
    }
}

}  // namespace

uno::Reference<frame::XModel> OpenRecordInPrintPreview(const QString& text, QString* message) {
    // A LibreOffice closed by the operator since the last command shows as a disposed bridge:
    // connect anew once.
    bool created = false;
    for (int attempt = 0;; ++attempt) {
        try {
            const uno::Reference<uno::XComponentContext> context = Connect(message);
            if (!context.is()) {
                return {};
            }
            return OpenDocument(context, text, &created);
        } catch (const lang::DisposedException& e) {
            TheSession().remote.clear();
            // Once the document exists, trying again would open a second one.
            if (attempt > 0 || created) {
                *message = FailedMessage(ToQString(e.Message));
                return {};
            }
        } catch (const uno::Exception& e) {
            *message = FailedMessage(ToQString(e.Message));
            return {};
        }
    }
}

uno::Reference<uno::XComponentContext> ConnectedOfficeContext() {
    return TheSession().remote;
}

qint64 StartedOfficeProcessId() {
    const QProcess* process = TheSession().process;
    return process != nullptr ? process->processId() : 0;
}

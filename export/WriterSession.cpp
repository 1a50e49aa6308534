#include "export/WriterSession.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
#include <com/sun/star/util/XModifiable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cstring>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <thread>

using namespace css;
using rtl::OUString;

std::atomic<const char*> g_writerStage{"准备"};

namespace {

// How often a LibreOffice being started is asked again for its pipe, and a view being switched
// for its name: small against LibreOffice's own start, so that the preview follows it closely.
constexpr std::chrono::milliseconds kRetry{20};

OUString FromUtf8(const std::string& text) {
    return OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

std::string ToUtf8(const OUString& text) {
    const rtl::OString utf8 = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    std::string line(utf8.getStr(), static_cast<size_t>(utf8.getLength()));
    // One line for the report.
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

class Failure {
public:
    Failure(PrintStatus status, std::string detail) : m_result{status, std::move(detail)} {}
    const WriterResult& Result() const { return m_result; }

private:
    WriterResult m_result;
};

// The local UNO context, made from the bootstrap file of the installation found, whose UNO
// libraries this process has loaded.
uno::Reference<uno::XComponentContext> LocalContext(const std::string& programDir) {
    OUString rcUrl;
    if (osl::FileBase::getFileURLFromSystemPath(FromUtf8(programDir + "/fundamentalrc"), rcUrl) !=
        osl::FileBase::E_None) {
        throw Failure(kPrintCannotStart, "无效的 LibreOffice 文件夹 " + programDir + "。");
    }
    rtl::Bootstrap::set(OUString("URE_BOOTSTRAP"), rcUrl);
    try {
        return cppu::defaultBootstrap_InitialComponentContext();
    } catch (const cppu::BootstrapException& e) {
        throw Failure(kPrintCannotStart,
                      "LibreOffice 的 UNO 运行环境无法初始化：" + ToUtf8(e.getMessage()));
    } catch (const uno::Exception& e) {
        throw Failure(kPrintCannotStart,
                      "LibreOffice 的 UNO 运行环境无法初始化：" + ToUtf8(e.Message));
    }
}

uno::Reference<uno::XComponentContext> Resolve(
    const uno::Reference<bridge::XUnoUrlResolver>& resolver, const OUString& url) {
    try {
        return uno::Reference<uno::XComponentContext>(resolver->resolve(url), uno::UNO_QUERY);
    } catch (const connection::NoConnectException&) {
        return {};
    }
}

// Starts soffice listening on pipe, in a session of its own with no descriptor of this process:
// it runs on after this process ends, for the next print.
pid_t StartOffice(const std::string& programDir, const std::string& pipe) {
    const std::string soffice = programDir + "/soffice";
    const std::string accept = "--accept=pipe,name=" + pipe + ";urp;";
    const char* argv[] = {soffice.c_str(), "--nologo",     "--nodefault", "--norestore",
                          "--nolockcheck", accept.c_str(), nullptr};
    const pid_t pid = fork();
    if (pid < 0) {
        throw Failure(kPrintCannotStart, "无法启动 " + soffice + "：" + strerror(errno));
    }
    if (pid == 0) {
        setsid();
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(soffice.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    return pid;
}

// The LibreOffice listening on pipe, started when none does. A started soffice that ends with
// success has handed the request to a LibreOffice running with the same profile, which opens
// the pipe itself; one that fails is reported.
uno::Reference<uno::XComponentContext> Connect(const uno::Reference<uno::XComponentContext>& local,
                                               const std::string& programDir,
                                               const std::string& pipe) {
    const OUString url = FromUtf8("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext");
    const uno::Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
    g_writerStage = "连接 LibreOffice";
    if (uno::Reference<uno::XComponentContext> remote = Resolve(resolver, url); remote.is()) {
        return remote;
    }
    g_writerStage = "启动 LibreOffice";
    pid_t pid = StartOffice(programDir, pipe);
    for (;;) {
        if (uno::Reference<uno::XComponentContext> remote = Resolve(resolver, url); remote.is()) {
            return remote;
        }
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                throw Failure(kPrintCannotStart, programDir + "/soffice 异常退出（退出码 " +
                                                     std::to_string(code) + "）。");
            }
        }
        std::this_thread::sleep_for(kRetry);
    }
}

void Unmodified(const uno::Reference<frame::XModel>& model) {
    uno::Reference<util::XModifiable>(model, uno::UNO_QUERY_THROW)->setModified(false);
}

// Returns once the document is shown in print preview; *created once it exists.
void OpenDocument(const uno::Reference<uno::XComponentContext>& context,
                  const std::vector<std::string>& lines, bool* created) {
    g_writerStage = "创建文档";
    uno::Reference<frame::XDesktop2> desktop = frame::Desktop::create(context);
    uno::Reference<lang::XComponent> component = desktop->loadComponentFromURL(
        "private:factory/swriter", "_blank", 0, uno::Sequence<beans::PropertyValue>());
    *created = component.is();
    uno::Reference<text::XTextDocument> document(component, uno::UNO_QUERY_THROW);

    uno::Reference<text::XText> body = document->getText();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            body->insertControlCharacter(body->getEnd(), text::ControlCharacter::PARAGRAPH_BREAK,
                                         false);
        }
        if (!lines[i].empty()) {
            body->insertString(body->getEnd(), FromUtf8(lines[i]), false);
        }
    }
    // The operator has edited nothing: closing the preview asks no question.
    uno::Reference<frame::XModel> model(document, uno::UNO_QUERY_THROW);
    Unmodified(model);

    g_writerStage = "切换到打印预览";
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

    // The dispatch reports no failure: wait until the view has become the print preview.
    for (;;) {
        // While the view is being replaced the document may have no controller, or one that is
        // being disposed.
        try {
            uno::Reference<frame::XController2> controller(model->getCurrentController(),
                                                           uno::UNO_QUERY);
            if (controller.is() && controller->getViewControllerName() == "PrintPreview") {
                break;
            }
        } catch (const lang::DisposedException&) {
        }
        std::this_thread::sleep_for(kRetry);
    }
    Unmodified(model);
}

}  // namespace

WriterResult OpenRecordInPrintPreview(const std::string& programDir, const std::string& pipe,
                                      const std::vector<std::string>& lines) {
    try {
        const uno::Reference<uno::XComponentContext> local = LocalContext(programDir);
        bool created = false;
        // A LibreOffice that is ending while it is reached shows as a disposed bridge: reach
        // (or start) one anew, once, as long as no document has been made.
        for (int attempt = 0;; ++attempt) {
            try {
                OpenDocument(Connect(local, programDir, pipe), lines, &created);
                return {kPrintShown, "测试记录已在 LibreOffice 打印预览中打开。"};
            } catch (const lang::DisposedException&) {
                if (attempt > 0 || created) {
                    throw;
                }
            }
        }
    } catch (const Failure& failure) {
        return failure.Result();
    } catch (const uno::Exception& e) {
        return {kPrintFailed, ToUtf8(e.Message)};
    }
}

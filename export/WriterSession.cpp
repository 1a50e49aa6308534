#include "export/WriterSession.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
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
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <thread>

using namespace css;
using rtl::OUString;

// The helper's fixed report lines are translated by the window (context "quorix-print"),
// which shows them; lupdate finds them by this mark.
#define QUORIX_TRANSLATE_NOOP(context, text) text

std::atomic<const char*> g_writerStage{"准备"};

namespace {
// The record file while it exists, for RemoveRecordFile.
char g_recordPath[4096];
}  // namespace

void RemoveRecordFile() {
    if (g_recordPath[0] != '\0') {
        unlink(g_recordPath);
    }
}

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
// it runs on after this process ends, for the next print. Without a window of its own
// LibreOffice opens the pipe soonest; the document is made through it.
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

// The record as a flat ODF text document: one paragraph per line, with its blanks and tabs.
std::string FlatOdt(const std::vector<std::string>& lines) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "office:version=\"1.3\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
        "<office:body><office:text>\n";
    for (const std::string& line : lines) {
        xml += "<text:p>";
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == ' ') {
                // Blanks are kept only as counted spaces.
                size_t n = 1;
                while (i + n < line.size() && line[i + n] == ' ') {
                    ++n;
                }
                xml += "<text:s text:c=\"" + std::to_string(n) + "\"/>";
                i += n - 1;
            } else if (c == '\t') {
                xml += "<text:tab/>";
            } else if (c == '<') {
                xml += "&lt;";
            } else if (c == '>') {
                xml += "&gt;";
            } else if (c == '&') {
                xml += "&amp;";
            } else if (static_cast<unsigned char>(c) >= 0x20) {
                xml += c;
            }
            // Other control characters have no place in XML: left out.
        }
        xml += "</text:p>\n";
    }
    xml += "</office:text></office:body></office:document>\n";
    return xml;
}

// The record written to a file of its own for LibreOffice to make the document from; removed
// with this object.
class RecordFile {
public:
    explicit RecordFile(const std::string& content) {
        const char* tmp = getenv("TMPDIR");
        std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                           "/quorix-record-XXXXXX.fodt";
        const int fd = mkstemps(path.data(), 5);
        if (fd < 0) {
            throw Failure(kPrintFailed, "无法写入临时文件 " + path + "：" + strerror(errno));
        }
        m_path = path;
        if (path.size() < sizeof g_recordPath) {
            memcpy(g_recordPath, path.c_str(), path.size() + 1);
        }
        const char* data = content.data();
        size_t size = content.size();
        while (size > 0) {
            const ssize_t n = write(fd, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                const int error = errno;
                close(fd);
                throw Failure(kPrintFailed, "无法写入临时文件 " + path + "：" + strerror(error));
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        if (close(fd) != 0) {
            throw Failure(kPrintFailed, "无法写入临时文件 " + path + "：" + strerror(errno));
        }
    }
    ~RecordFile() {
        g_recordPath[0] = '\0';
        if (!m_path.empty()) {
            unlink(m_path.c_str());
        }
    }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    const std::string& Path() const { return m_path; }
    OUString Url() const {
        OUString url;
        osl::FileBase::getFileURLFromSystemPath(FromUtf8(m_path), url);
        return url;
    }

private:
    std::string m_path;
};

// The id of Writer's print preview among its views: a document loaded with it opens in print
// preview at once, without laying out the normal view first.
constexpr sal_Int16 kPrintPreviewViewId = 7;

struct Made {
    uno::Reference<uno::XComponentContext> office;
    uno::Reference<frame::XModel> model;
};

OUString PipeUrl(const std::string& pipe) {
    return FromUtf8("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext");
}

// The LibreOffice listening on pipe, started when none does (onStarting runs just before). A
// started soffice that ends with success has handed the request to a LibreOffice running with
// the same profile, which opens the pipe itself; one that fails is reported.
uno::Reference<uno::XComponentContext> Connect(const uno::Reference<uno::XComponentContext>& local,
                                               const std::string& programDir,
                                               const std::string& pipe,
                                               const std::function<void()>& onStarting) {
    const OUString url = PipeUrl(pipe);
    const uno::Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
    g_writerStage = "连接 LibreOffice";
    if (uno::Reference<uno::XComponentContext> remote = Resolve(resolver, url); remote.is()) {
        return remote;
    }
    g_writerStage = "启动 LibreOffice";
    if (onStarting) {
        onStarting();
    }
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

// A new, untitled document made from the record file, opened in print preview.
Made MakeDocument(const uno::Reference<uno::XComponentContext>& local,
                  const std::string& programDir, const std::string& pipe,
                  const RecordFile& record) {
    const uno::Reference<uno::XComponentContext> remote = Connect(local, programDir, pipe, {});
    g_writerStage = "创建文档";
    beans::PropertyValue arguments[2];
    arguments[0].Name = "AsTemplate";
    arguments[0].Value <<= true;
    arguments[1].Name = "ViewId";
    arguments[1].Value <<= kPrintPreviewViewId;
    uno::Reference<frame::XModel> model(
        frame::Desktop::create(remote)->loadComponentFromURL(
            record.Url(), "_blank", 0, uno::Sequence<beans::PropertyValue>(arguments, 2)),
        uno::UNO_QUERY);
    if (!model.is()) {
        throw Failure(kPrintFailed,
                      QUORIX_TRANSLATE_NOOP("quorix-print", "LibreOffice 无法创建文档。"));
    }
    return {remote, model};
}

bool InPrintPreview(const uno::Reference<frame::XModel>& model) {
    // While the view is being replaced the document may have no controller, or one that is
    // being disposed.
    try {
        uno::Reference<frame::XController2> controller(model->getCurrentController(),
                                                       uno::UNO_QUERY);
        return controller.is() && controller->getViewControllerName() == "PrintPreview";
    } catch (const lang::DisposedException&) {
        return false;
    }
}

void Unmodified(const uno::Reference<frame::XModel>& model) {
    uno::Reference<util::XModifiable>(model, uno::UNO_QUERY_THROW)->setModified(false);
}

// Shows the document in print preview, not marked as modified.
void ShowInPrintPreview(const uno::Reference<uno::XComponentContext>& context,
                        const uno::Reference<frame::XModel>& model) {
    g_writerStage = "切换到打印预览";
    // The operator has edited nothing: closing the preview asks no question.
    Unmodified(model);

    uno::Reference<frame::XFrame> frame = model->getCurrentController()->getFrame();
    uno::Reference<awt::XWindow> window = frame->getContainerWindow();
    window->setVisible(true);
    uno::Reference<awt::XTopWindow> top(window, uno::UNO_QUERY);
    if (top.is()) {
        top->toFront();
    }
    if (!InPrintPreview(model)) {
        // A LibreOffice that numbers its views otherwise: switch over.
        frame::DispatchHelper::create(context)->executeDispatch(
            uno::Reference<frame::XDispatchProvider>(frame, uno::UNO_QUERY_THROW),
            ".uno:PrintPreview", "", 0, uno::Sequence<beans::PropertyValue>());
        // The dispatch reports no failure: wait until the view has become the print preview.
        while (!InPrintPreview(model)) {
            std::this_thread::sleep_for(kRetry);
        }
    }
    Unmodified(model);
}

// Loads Writer into LibreOffice by making a hidden blank text document and closing it again:
// the record's document then opens as fast as in a LibreOffice that has shown one before.
void LoadWriter(const uno::Reference<uno::XComponentContext>& remote) {
    g_writerStage = "加载 Writer";
    beans::PropertyValue hidden;
    hidden.Name = "Hidden";
    hidden.Value <<= true;
    const uno::Reference<util::XCloseable> document(
        frame::Desktop::create(remote)->loadComponentFromURL(
            "private:factory/swriter", "_blank", 0,
            uno::Sequence<beans::PropertyValue>(&hidden, 1)),
        uno::UNO_QUERY);
    if (!document.is()) {
        throw Failure(kPrintFailed,
                      QUORIX_TRANSLATE_NOOP("quorix-print", "LibreOffice 无法创建文档。"));
    }
    document->close(true);
}

// Whether any window of LibreOffice is shown (a document, or its start centre).
bool ShowsWindow(const uno::Reference<frame::XDesktop2>& desktop) {
    const uno::Reference<frame::XFrames> frames = desktop->getFrames();
    for (sal_Int32 i = 0; i < frames->getCount(); ++i) {
        uno::Reference<frame::XFrame> frame(frames->getByIndex(i), uno::UNO_QUERY);
        if (!frame.is()) {
            continue;
        }
        const uno::Reference<awt::XWindow2> window(frame->getContainerWindow(), uno::UNO_QUERY);
        if (window.is() && window->isVisible()) {
            return true;
        }
    }
    return false;
}

}  // namespace

WriterResult OpenRecordInPrintPreview(const std::string& programDir, const std::string& pipe,
                                      const std::vector<std::string>& lines) {
    try {
        const uno::Reference<uno::XComponentContext> local = LocalContext(programDir);
        const RecordFile record(FlatOdt(lines));
        // A LibreOffice that is ending while it is reached shows as a disposed bridge: reach
        // (or start) one anew, once, as long as no document has been made.
        for (int attempt = 0;; ++attempt) {
            Made made;
            try {
                made = MakeDocument(local, programDir, pipe, record);
            } catch (const lang::DisposedException&) {
                if (attempt > 0) {
                    throw;
                }
                continue;
            }
            ShowInPrintPreview(made.office, made.model);
            return {kPrintShown, QUORIX_TRANSLATE_NOOP(
                                     "quorix-print", "测试记录已在 LibreOffice 打印预览中打开。")};
        }
    } catch (const Failure& failure) {
        return failure.Result();
    } catch (const uno::Exception& e) {
        return {kPrintFailed, ToUtf8(e.Message)};
    }
}

WriterResult PrepareOffice(const std::string& programDir, const std::string& pipe,
                           const std::function<void()>& onStarting,
                           const std::function<void()>& onListening) {
    try {
        const uno::Reference<uno::XComponentContext> local = LocalContext(programDir);
        for (int attempt = 0;; ++attempt) {
            try {
                const uno::Reference<uno::XComponentContext> remote =
                    Connect(local, programDir, pipe, onStarting);
                onListening();
                LoadWriter(remote);
                return {kPrintShown, QUORIX_TRANSLATE_NOOP("quorix-print", "LibreOffice 已就绪。")};
            } catch (const lang::DisposedException&) {
                if (attempt > 0) {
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

WriterResult EndUnusedOffice(const std::string& programDir, const std::string& pipe,
                             bool starting) {
    try {
        const uno::Reference<uno::XComponentContext> local = LocalContext(programDir);
        const uno::Reference<bridge::XUnoUrlResolver> resolver =
            bridge::UnoUrlResolver::create(local);
        g_writerStage = "连接 LibreOffice";
        uno::Reference<uno::XComponentContext> remote;
        while (!(remote = Resolve(resolver, PipeUrl(pipe))).is()) {
            if (!starting) {
                return {kPrintShown,
                        QUORIX_TRANSLATE_NOOP("quorix-print", "没有 LibreOffice 在运行。")};
            }
            std::this_thread::sleep_for(kRetry);
        }
        g_writerStage = "结束 LibreOffice";
        const uno::Reference<frame::XDesktop2> desktop = frame::Desktop::create(remote);
        // A document still being loaded holds the end back: asked again until it is done.
        for (;;) {
            if (ShowsWindow(desktop)) {
                return {kPrintShown, QUORIX_TRANSLATE_NOOP("quorix-print",
                                                           "LibreOffice 显示着窗口，继续运行。")};
            }
            if (desktop->terminate()) {
                return {kPrintShown, QUORIX_TRANSLATE_NOOP("quorix-print", "LibreOffice 已结束。")};
            }
            std::this_thread::sleep_for(kRetry * 5);
        }
    } catch (const lang::DisposedException&) {
        // The connection went with LibreOffice.
        return {kPrintShown, QUORIX_TRANSLATE_NOOP("quorix-print", "LibreOffice 已结束。")};
    } catch (const Failure& failure) {
        return failure.Result();
    } catch (const uno::Exception& e) {
        return {kPrintFailed, ToUtf8(e.Message)};
    }
}

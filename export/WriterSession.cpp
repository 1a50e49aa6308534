#include "export/WriterSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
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
#include <condition_variable>
#include <cppuhelper/bootstrap.hxx>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <thread>

#include "export/OfficeLocation.h"

using namespace css;
using rtl::OUString;

std::atomic<const char*> g_writerStage{"准备"};

namespace {
// The record file while it exists, for RemoveRecordFile.
char g_recordPath[4096];
// The descriptor the program watches through (-1: none), the LibreOffice this process started
// (its process group) and the keeper left beside it, for EndStartedOffice.
int g_watchFd = -1;
std::atomic<pid_t> g_officePid{0};
std::atomic<pid_t> g_keeperPid{0};
}  // namespace

void RemoveRecordFile() {
    if (g_recordPath[0] != '\0') {
        unlink(g_recordPath);
    }
}

void WatchProgram(int fd) {
    g_watchFd = fd;
}

void EndStartedOffice() {
    const pid_t office = g_officePid;
    if (office > 0 && g_keeperPid <= 0) {
        kill(-office, SIGKILL);
    }
}

namespace {

// How often a LibreOffice being started is asked again for its pipe, and a view being switched
// for its name: small against LibreOffice's own start, so that the preview follows it closely.
constexpr std::chrono::milliseconds kRetry{20};

// How long the keeper waits for a LibreOffice to answer before ending it by signal: one that
// is still starting when the program ends, and one that a failed print left.
constexpr std::chrono::milliseconds kEndStartingLimit{30000};
constexpr std::chrono::milliseconds kEndUnansweredLimit{10000};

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

OUString PipeUrl(const std::string& pipe) {
    return FromUtf8("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext");
}

// The LibreOffice listening on pipe, when one is; never through a socket that is not this
// user's (LibreOffice puts its pipes in the shared temporary folder, where anyone may make
// one of the same name first).
uno::Reference<uno::XComponentContext> Resolve(
    const uno::Reference<bridge::XUnoUrlResolver>& resolver, const std::string& pipe) {
    switch (OfficePipeOwner(pipe)) {
        case PipeOwner::Nobody:
            return {};
        case PipeOwner::Other:
            throw Failure(kPrintCannotStart,
                          "LibreOffice 的管道 " + pipe + " 不属于当前用户，为安全起见没有连接。");
        case PipeOwner::User:
            break;
    }
    try {
        return uno::Reference<uno::XComponentContext>(resolver->resolve(PipeUrl(pipe)),
                                                      uno::UNO_QUERY);
    } catch (const connection::NoConnectException&) {
        return {};
    }
}

// The environment the caller gave the program, for LibreOffice: the folder of the UNO
// libraries that the program put first in LD_LIBRARY_PATH for this process goes again (and
// with it the variable, when the caller had none). LibreOffice outlives this process and
// hands its environment on to what it starts.
std::vector<std::string> CallerEnvironment(const std::string& programDir) {
    static const std::string kName = "LD_LIBRARY_PATH=";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        if (text.compare(0, kName.size(), kName) == 0) {
            const std::string value = text.substr(kName.size());
            if (value == programDir) {
                continue;
            }
            if (value.compare(0, programDir.size() + 1, programDir + ":") == 0) {
                text = kName + value.substr(programDir.size() + 1);
            }
        }
        environment.push_back(std::move(text));
    }
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Leaves a keeper beside the LibreOffice just started (this program in --keep mode), which
// ends it once the program that watches through g_watchFd has gone, unless told to keep it.
void StartKeeper(pid_t office, const std::string& programDir, const std::string& pipe) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return;
    }
    self[n] = '\0';
    std::vector<std::string> args = {self,
                                     "--keep",
                                     std::to_string(office),
                                     "--watch-fd",
                                     std::to_string(g_watchFd),
                                     "--office",
                                     programDir,
                                     "--pipe",
                                     pipe};
    std::vector<char*> argv = Pointers(args);
    const pid_t keeper = fork();
    if (keeper == 0) {
        setsid();
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(self, argv.data());
        _exit(127);
    }
    g_keeperPid = keeper;
}

// Starts soffice listening on pipe, in a session of its own with no descriptor of this process:
// it runs on after this process ends, for the next print. Without a window of its own
// LibreOffice opens the pipe soonest; the document is made through it.
pid_t StartOffice(const std::string& programDir, const std::string& pipe) {
    std::vector<std::string> args = {
        programDir + "/soffice", "--nologo",      "--nodefault",
        "--norestore",           "--nolockcheck", "--accept=pipe,name=" + pipe + ";urp;"};
    std::vector<char*> argv = Pointers(args);
    std::vector<std::string> environment = CallerEnvironment(programDir);
    std::vector<char*> envp = Pointers(environment);
    const pid_t pid = fork();
    if (pid < 0) {
        throw Failure(kPrintCannotStart, "无法启动 " + args[0] + "：" + strerror(errno));
    }
    if (pid == 0) {
        setsid();
        if (g_watchFd >= 0) {
            close(g_watchFd);
        }
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    g_officePid = pid;
    if (g_watchFd >= 0) {
        StartKeeper(pid, programDir, pipe);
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

// The LibreOffice listening on pipe, started when none does (onStarting runs just before). A
// started soffice that ends with success has handed the request to a LibreOffice running with
// the same profile, which opens the pipe itself; one that fails is reported.
uno::Reference<uno::XComponentContext> Connect(const uno::Reference<uno::XComponentContext>& local,
                                               const std::string& programDir,
                                               const std::string& pipe,
                                               const std::function<void()>& onStarting) {
    const uno::Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
    g_writerStage = "连接 LibreOffice";
    if (uno::Reference<uno::XComponentContext> remote = Resolve(resolver, pipe); remote.is()) {
        return remote;
    }
    g_writerStage = "启动 LibreOffice";
    if (onStarting) {
        onStarting();
    }
    pid_t pid = StartOffice(programDir, pipe);
    for (;;) {
        if (uno::Reference<uno::XComponentContext> remote = Resolve(resolver, pipe); remote.is()) {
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
        throw Failure(kPrintFailed, "LibreOffice 无法创建文档。");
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
        throw Failure(kPrintFailed, "LibreOffice 无法创建文档。");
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

// Runs step; a LibreOffice that is ending while it is reached shows as a disposed bridge, and
// then step runs once more, reaching (or starting) one anew.
template <class Step>
auto OnceMoreIfDisposed(const Step& step) {
    try {
        return step();
    } catch (const lang::DisposedException&) {
        return step();
    }
}

// The local context, made once for the process.
uno::Reference<uno::XComponentContext> Local(const std::string& programDir) {
    static const uno::Reference<uno::XComponentContext> local = LocalContext(programDir);
    return local;
}

enum class Unused { Ended, ShowsWindow, NotListening };

// Ends the LibreOffice listening on pipe unless it shows a window. With starting it is being
// started and its pipe is waited for (the caller bounds the wait); otherwise a pipe nobody
// listens on means there is nothing to end.
Unused EndIfUnused(const std::string& programDir, const std::string& pipe, bool starting) {
    try {
        const uno::Reference<bridge::XUnoUrlResolver> resolver =
            bridge::UnoUrlResolver::create(Local(programDir));
        g_writerStage = "连接 LibreOffice";
        uno::Reference<uno::XComponentContext> remote;
        while (!(remote = Resolve(resolver, pipe)).is()) {
            if (!starting) {
                return Unused::NotListening;
            }
            std::this_thread::sleep_for(kRetry);
        }
        g_writerStage = "结束 LibreOffice";
        const uno::Reference<frame::XDesktop2> desktop = frame::Desktop::create(remote);
        // A document still being loaded holds the end back: asked again until it is done.
        for (;;) {
            if (ShowsWindow(desktop)) {
                return Unused::ShowsWindow;
            }
            if (desktop->terminate()) {
                return Unused::Ended;
            }
            std::this_thread::sleep_for(kRetry * 5);
        }
    } catch (const lang::DisposedException&) {
        // The connection went with LibreOffice.
        return Unused::Ended;
    }
}

// Ends the process group of the LibreOffice that pidfd names: asked first, killed when it has
// not ended a few seconds later (a stopped one only goes that way).
void EndGroup(pid_t office, int pidfd) {
    kill(-office, SIGTERM);
    pollfd gone{pidfd, POLLIN, 0};
    if (poll(&gone, 1, 5000) <= 0) {
        kill(-office, SIGKILL);
    }
}

// EndIfUnused for the keeper, bounded: a LibreOffice that does not answer within limit, or that
// never listens on its pipe, has shown nothing of the operator's and is ended by signal. The
// keeper's work is over unless it still shows a window.
bool EndWatchedOffice(const std::string& programDir, const std::string& pipe, pid_t office,
                      int pidfd, bool starting, std::chrono::milliseconds limit) {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, limit, [&done] { return done; })) {
            EndGroup(office, pidfd);
            _exit(0);
        }
    });
    Unused outcome = Unused::NotListening;
    try {
        outcome = EndIfUnused(programDir, pipe, starting);
    } catch (const Failure&) {
    } catch (const uno::Exception&) {
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    answered.notify_all();
    watchdog.join();
    if (outcome == Unused::NotListening) {
        EndGroup(office, pidfd);
    }
    return outcome != Unused::ShowsWindow;
}

}  // namespace

WriterResult OpenRecordInPrintPreview(const std::string& programDir, const std::string& pipe,
                                      const std::vector<std::string>& lines) {
    try {
        const uno::Reference<uno::XComponentContext> local = Local(programDir);
        const RecordFile record(FlatOdt(lines));
        // Once a document has been made, it is not made again.
        const Made made =
            OnceMoreIfDisposed([&] { return MakeDocument(local, programDir, pipe, record); });
        ShowInPrintPreview(made.office, made.model);
        return {kPrintShown, "测试记录已在 LibreOffice 打印预览中打开。"};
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
        const uno::Reference<uno::XComponentContext> local = Local(programDir);
        OnceMoreIfDisposed([&] {
            const uno::Reference<uno::XComponentContext> remote =
                Connect(local, programDir, pipe, onStarting);
            onListening();
            LoadWriter(remote);
        });
        return {kPrintShown, "LibreOffice 已就绪。"};
    } catch (const Failure& failure) {
        return failure.Result();
    } catch (const uno::Exception& e) {
        return {kPrintFailed, ToUtf8(e.Message)};
    }
}

WriterResult EndUnusedOffice(const std::string& programDir, const std::string& pipe,
                             bool starting) {
    try {
        switch (EndIfUnused(programDir, pipe, starting)) {
            case Unused::NotListening:
                return {kPrintShown, "没有 LibreOffice 在运行。"};
            case Unused::ShowsWindow:
                return {kPrintShown, "LibreOffice 显示着窗口，继续运行。"};
            case Unused::Ended:
                break;
        }
        return {kPrintShown, "LibreOffice 已结束。"};
    } catch (const Failure& failure) {
        return failure.Result();
    } catch (const uno::Exception& e) {
        return {kPrintFailed, ToUtf8(e.Message)};
    }
}

void KeepOffice(const std::string& programDir, const std::string& pipe, pid_t office, int watchFd) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, office, 0));
    if (pidfd < 0) {
        return;
    }
    // A preview shown earlier in the session counts; a request to end what a failed print
    // wrote before this LibreOffice started was meant for another.
    bool keep = false;
    bool programGone = false;
    pollfd waiting{watchFd, POLLIN, 0};
    while (!programGone && poll(&waiting, 1, 0) > 0) {
        char said[64];
        const ssize_t n = read(watchFd, said, sizeof said);
        programGone = n == 0;
        for (ssize_t i = 0; i < n; ++i) {
            keep = keep || said[i] == 'k';
        }
        if (n < 0 && errno != EINTR) {
            break;
        }
    }
    for (;;) {
        if (!programGone) {
            pollfd fds[2] = {{pidfd, POLLIN, 0}, {watchFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (fds[0].revents != 0) {
                return;  // LibreOffice has ended
            }
            char said[64];
            const ssize_t n = read(watchFd, said, sizeof said);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                return;
            }
            programGone = n == 0;
            bool endNow = false;
            for (ssize_t i = 0; i < n; ++i) {
                keep = keep || said[i] == 'k';
                endNow = endNow || said[i] == 'e';
            }
            if (endNow && !keep &&
                EndWatchedOffice(programDir, pipe, office, pidfd, false, kEndUnansweredLimit)) {
                return;
            }
        }
        if (programGone) {
            // The program has ended (or was killed): one it is still starting is waited for.
            if (!keep) {
                EndWatchedOffice(programDir, pipe, office, pidfd, true, kEndStartingLimit);
            }
            return;
        }
    }
}

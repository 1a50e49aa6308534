#include "export/OfficeKeeper.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "export/UnoConnection.h"

using namespace css;

namespace {

// How long the keeper waits for a LibreOffice to answer before ending it by signal: one that
// is still starting when the program ends, and one that a failed print left.
constexpr std::chrono::milliseconds kEndStartingLimit{30000};
constexpr std::chrono::milliseconds kEndUnansweredLimit{10000};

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

enum class Unused { Ended, ShowsWindow, NotListening };

// Ends the LibreOffice listening on pipe unless it shows a window. With starting it is being
// started and its pipe is waited for (the caller bounds the wait); otherwise a pipe nobody
// listens on means there is nothing to end.
Unused EndIfUnused(const std::string& programDir, const std::string& pipe, bool starting) {
    try {
        const uno::Reference<bridge::XUnoUrlResolver> resolver =
            bridge::UnoUrlResolver::create(LocalContext(programDir));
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

WriterResult EndUnusedOffice(const std::string& programDir, const std::string& pipe,
                             bool starting) {
    try {
        switch (EndIfUnused(programDir, pipe, starting)) {
            case Unused::NotListening:
                return {kPrintShown,
                        QUORIX_TRANSLATE_NOOP("quorix-print", "没有 LibreOffice 在运行。")};
            case Unused::ShowsWindow:
                return {kPrintShown, QUORIX_TRANSLATE_NOOP("quorix-print",
                                                           "LibreOffice 显示着窗口，继续运行。")};
            case Unused::Ended:
                break;
        }
        return {kPrintShown, QUORIX_TRANSLATE_NOOP("quorix-print", "LibreOffice 已结束。")};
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

#pragma once
// The real programs of the quorix-cli tests: quorix-sim on a pseudo-terminal, linked as comN
// in a private ports folder and logging every frame it receives and sends, and quorix-cli
// run as a child process with its stdout, stderr, exit status and running time.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PtyPair.h"

// A private folder, removed with everything in it.
class CTempDir {
public:
    CTempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorix-cli-test.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~CTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

struct CliResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
};

struct CliRun {
    std::vector<std::string> args;
    std::string portsDir;
    std::vector<std::pair<std::string, std::string>> env;
    bool bUnprivileged = false;  // run as nobody/nogroup without supplementary groups
    // Sent signal once stderr holds this text, or after interruptAfter (zero: never).
    std::string interruptOn;
    std::chrono::milliseconds interruptAfter{0};
    int signal = SIGINT;
    // Called with quorix-cli's process id just before the signal is sent.
    std::function<void(pid_t)> beforeSignal;
    // stderr is a terminal (a pseudo-terminal read like a pipe).
    bool bStderrTerminal = false;
    // Called once with the running program's id when its first output arrives.
    std::function<void(pid_t)> onFirstOutput;
};

inline CliRun Cli(std::vector<std::string> args, std::string portsDir = {}) {
    CliRun run;
    run.args = std::move(args);
    run.portsDir = std::move(portsDir);
    return run;
}

inline CliResult RunCli(const CliRun& run) {
    CliResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) {
        return result;
    }
    // A terminal for stderr: the child writes to the pseudo-terminal's near side (raw), the
    // test reads its far side.
    std::optional<PtyPair> errTerminal;
    if (run.bStderrTerminal) {
        errTerminal.emplace();
        errPipe[0] = errTerminal->Fd();
        errPipe[1] = errTerminal->slave;
        errTerminal->slave = -1;  // closed below like a pipe's writing end
    } else if (pipe(errPipe) != 0) {
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        setenv("QUORIX_PORTS_DIR", run.portsDir.c_str(), 1);
        unsetenv("QUORIX_ARCHIVE");
        // The screens in Chinese, the language of the texts, whatever the machine's locale;
        // a test of the English texts says LANGUAGE=en in run.env.
        setenv("LANGUAGE", "zh_CN", 1);
        for (const auto& [name, value] : run.env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        if (run.bUnprivileged && getuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(120);
        }
        std::vector<char*> argv{const_cast<char*>(QUORIX_CLI_EXE)};
        for (const std::string& a : run.args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(QUORIX_CLI_EXE, argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    bool bInterrupted = false;
    int open = 2;
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    const auto limit = start + std::chrono::seconds(120);
    while (open > 0 && std::chrono::steady_clock::now() < limit) {
        if (poll(fds, 2, 100) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buf[4096];
                const ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    if (run.onFirstOutput && result.out.empty() && result.err.empty()) {
                        run.onFirstOutput(pid);
                    }
                    (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        const bool bTextSeen =
            !run.interruptOn.empty() && result.err.find(run.interruptOn) != std::string::npos;
        const bool bTimeUp = run.interruptAfter.count() > 0 &&
                             std::chrono::steady_clock::now() >= start + run.interruptAfter;
        if (!bInterrupted && (bTextSeen || bTimeUp)) {
            if (run.beforeSignal) {
                run.beforeSignal(pid);
            }
            kill(pid, run.signal);
            bInterrupted = true;
        }
    }
    if (open > 0) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    close(outPipe[0]);
    if (!errTerminal) {
        close(errPipe[0]);
    }
    return result;
}

// quorix-sim --com N --verbose [args] in its own ports folder; stops on destruction.
class CSimProcess {
public:
    CSimProcess(int nPort, const std::vector<std::string>& args) : m_nPort(nPort) {
        m_log = m_dir.Path() + "/sim.log";
        int outPipe[2];
        if (pipe(outPipe) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(outPipe[1], 1);
            const int log = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 2);
            close(outPipe[0]);
            setenv("QUORIX_PORTS_DIR", m_dir.Path().c_str(), 1);
            std::vector<std::string> all = {QUORIX_SIM_EXE, "--com", std::to_string(nPort),
                                            "--verbose"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(QUORIX_SIM_EXE, argv.data());
            _exit(127);
        }
        close(outPipe[1]);
        // The announcement line names the pseudo-terminal once the link is there.
        std::string line;
        struct pollfd fd = {outPipe[0], POLLIN, 0};
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limit) {
            if (poll(&fd, 1, 100) > 0) {
                char buf[256];
                const ssize_t n = read(outPipe[0], buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                line.append(buf, static_cast<size_t>(n));
            }
        }
        m_outFd = outPipe[0];
        const size_t is = line.find(" is ");
        const size_t link = line.find(" (link");
        if (is != std::string::npos && link != std::string::npos) {
            m_device = line.substr(is + 4, link - is - 4);
        }
    }
    ~CSimProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_outFd >= 0) {
            close(m_outFd);
        }
    }
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    bool IsReady() const { return !m_device.empty(); }
    const std::string& PortsDir() const { return m_dir.Path(); }
    // The archive a run keeps measurements in when it names none.
    std::string DefaultArchive() const { return m_dir.Path() + "/data/quorix/archive.sqlite"; }
    const std::string& Device() const { return m_device; }
    std::string Port() const { return "COM" + std::to_string(m_nPort); }

    // Frames the simulator logged as received ("rx") or sent ("tx"), in order.
    std::vector<Bytes> Frames(const std::string& direction) const {
        std::vector<Bytes> frames;
        std::ifstream in(m_log);
        std::string line;
        const std::string tag = "quorix-sim: " + direction + " ";
        while (std::getline(in, line)) {
            if (line.rfind(tag, 0) != 0) {
                continue;
            }
            std::istringstream hex(line.substr(tag.size()));
            Bytes frame;
            unsigned value;
            while (hex >> std::hex >> value) {
                frame.push_back(static_cast<uint8_t>(value));
            }
            frames.push_back(frame);
        }
        return frames;
    }
    std::vector<uint8_t> ReceivedCodes() const {
        std::vector<uint8_t> codes;
        for (const Bytes& f : Frames("rx")) {
            if (f.size() > 1) {
                codes.push_back(f[1]);
            }
        }
        return codes;
    }
    // Waits (generously) until the simulator has logged count received frames.
    std::vector<uint8_t> WaitForReceived(size_t count) const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<uint8_t> codes = ReceivedCodes();
        while (codes.size() < count && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            codes = ReceivedCodes();
        }
        return codes;
    }
    // The payload of the last frame sent with this response code (garbage before the start
    // byte skipped).
    Bytes LastSentPayload(uint8_t code) const {
        Bytes payload;
        for (const Bytes& f : Frames("tx")) {
            size_t start = 0;
            while (start < f.size() && f[start] != 0x24) {
                ++start;
            }
            if (start + 3 <= f.size() && f[start + 1] == code) {
                const size_t n = f[start + 2];
                if (start + 3 + n <= f.size()) {
                    payload.assign(f.begin() + static_cast<long>(start + 3),
                                   f.begin() + static_cast<long>(start + 3 + n));
                }
            }
        }
        return payload;
    }

    CliResult Run(std::vector<std::string> args, CliRun options = {}) const {
        options.args = {"--port", Port()};
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.portsDir = m_dir.Path();
        // The archive and settings of this run live in the simulator's folder, whatever a
        // portable Config.ini beside the executable says.
        options.env.insert(options.env.begin(), {{"QUORIX_ARCHIVE", DefaultArchive()},
                                                 {"XDG_DATA_HOME", m_dir.Path() + "/data"},
                                                 {"XDG_CONFIG_HOME", m_dir.Path() + "/config"}});
        return RunCli(options);
    }

private:
    CTempDir m_dir;
    int m_nPort;
    pid_t m_pid = -1;
    int m_outFd = -1;
    std::string m_log;
    std::string m_device;
};

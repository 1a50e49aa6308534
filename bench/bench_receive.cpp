// bench_receive: the receive path from a pseudo-terminal's far end through CSerialPort, the
// receiver on the owner's thread and the dispatch to a counting handler.
//
// (a) The highest sustained rate without a lost frame, the far end writing one byte per
//     write as fast as the pty takes it, against a plain read loop on the same kind of pair.
// (b) CPU seconds of the receiving process per second of traffic paced at the line rate of
//     256000 baud (25,600 bytes/s), with whole frames per write and with one byte per write.
//
// The far end writes from a child process of its own, as the instrument would.
//
// Last line: "ratio R cpu-frames F cpu-bytes B". Exits 1 when a frame was lost.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "protocol/ResponseReceiver.h"
#include "serial/SerialPort.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ThreadOwner.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kLineRate = 25600.0;  // bytes/s at 256000 baud, 10 bits a byte
constexpr int kPort = 1;

// Counts every dispatched frame; runs on the owner's thread.
class CCountingHandler : public CResponseHandler {
public:
    std::atomic<uint64_t> nFrames{0};

    void OnConnectAck(std::span<const uint8_t>) override { Count(); }
    void OnParametersRead(std::span<const uint8_t>) override { Count(); }
    void OnHistoryIndexEntry(std::span<const uint8_t>) override { Count(); }
    void OnDisconnected() override { Count(); }
    void OnHistoryCleared() override { Count(); }
    void OnMemoSaved(MemoField) override { Count(); }
    void OnPrintDone() override { Count(); }
    void OnHistoryUpload() override { Count(); }
    void OnSaveDone() override { Count(); }
    void OnHistoryRecord(std::span<const uint8_t>) override { Count(); }
    void OnTitleScreen() override { Count(); }
    void OnPowerOff() override { Count(); }
    void OnPowerRamp(uint8_t) override { Count(); }
    void OnTestPreparing(uint8_t) override { Count(); }
    void OnTestProgress(std::span<const uint8_t>, int) override { Count(); }
    void OnTestResult(std::span<const uint8_t>) override { Count(); }
    void OnPowerError(uint8_t) override { Count(); }
    void OnPowerOutput() override { Count(); }

private:
    void Count() { nFrames.fetch_add(1, std::memory_order_relaxed); }
};

std::vector<uint8_t> Frame(uint8_t code, size_t n, uint8_t seed) {
    std::vector<uint8_t> f = {0x24, code, static_cast<uint8_t>(n)};
    for (size_t i = 0; i < n; ++i) {
        f.push_back(static_cast<uint8_t>(0x30 + (seed + i) % 0x40));
    }
    f.push_back(0x00);  // the unexamined byte
    f.push_back(0x2A);
    return f;
}

// What a measurement run sends: progress, result, preparing and power frames, over and over.
struct Traffic {
    std::vector<std::vector<uint8_t>> frames;
    Traffic() {
        for (uint8_t seed = 0; seed < 8; ++seed) {
            frames.push_back(Frame(0xbb, 1, seed));
            frames.push_back(Frame(0xcb, 12, seed));
            frames.push_back(Frame(0xcb, 12, seed + 1));
            frames.push_back(Frame(0xdb, 22, seed));
            frames.push_back(Frame(0xfb, 1, seed));
        }
    }
    const std::vector<uint8_t>& operator[](size_t i) const { return frames[i % frames.size()]; }
};

void WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("write");
            std::exit(2);
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

double CpuSeconds() {
    return std::chrono::duration<double>(ProcessCpuTime()).count();
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// How the far end writes.
enum class Mode { BytesUnpaced, FramesPaced, BytesPaced };

struct Result {
    uint64_t nBytes = 0;
    uint64_t nFramesSent = 0;
    uint64_t nFramesSeen = 0;
    double seconds = 0;  // first write to last frame handled
    double cpu = 0;      // process CPU seconds over the run
};

// Writes frames for about `duration`, ending on a frame boundary; returns what it wrote.
void Writer(int fd, Mode mode, Clock::duration duration, const Traffic& traffic, Result& r) {
    auto start = Clock::now();
    double due = 0;  // seconds from start at which the next byte is due (paced modes)
    for (size_t i = 0;; ++i) {
        const std::vector<uint8_t>& f = traffic[i];
        if (Clock::now() - start >= duration) {
            break;
        }
        if (mode == Mode::FramesPaced) {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(due)));
            WriteAll(fd, f.data(), f.size());
        } else {
            for (uint8_t b : f) {
                if (mode == Mode::BytesPaced) {
                    auto at = start + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(due));
                    if (Clock::now() < at) {
                        std::this_thread::sleep_until(at);
                    }
                    due += 1.0 / kLineRate;
                }
                WriteAll(fd, &b, 1);
            }
        }
        if (mode == Mode::FramesPaced) {
            due += static_cast<double>(f.size()) / kLineRate;
        }
        r.nBytes += f.size();
        ++r.nFramesSent;
    }
}

// Runs the far end in a child process of its own, as the instrument is: the CPU time it
// uses is not the program's. Returns when the child has written everything.
Result ForkWriter(int fd, Mode mode, Clock::duration duration) {
    const Traffic traffic;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        close(pipeFds[0]);
        Result r;
        Writer(fd, mode, duration, traffic, r);
        WriteAll(pipeFds[1], reinterpret_cast<const uint8_t*>(&r), sizeof r);
        _exit(0);
    }
    close(pipeFds[1]);
    Result r;
    size_t got = 0;
    while (got < sizeof r) {
        ssize_t n = read(pipeFds[0], reinterpret_cast<uint8_t*>(&r) + got, sizeof r - got);
        if (n <= 0 && errno != EINTR) {
            std::fprintf(stderr, "the writer process failed\n");
            std::exit(2);
        }
        got += n > 0 ? static_cast<size_t>(n) : 0;
    }
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

// The driver path: pty -> CSerialPort -> owner thread -> CResponseReceiver -> handler.
Result RunDriver(const std::string& portsDir, Mode mode, Clock::duration duration) {
    PtyPair pty(portsDir, kPort);

    CCountingHandler handler;
    CThreadOwner owner(false);
    CResponseReceiver* pReceiver = nullptr;
    CResponseReceiver receiver(&handler, [&owner, &pReceiver] {
        owner.PostToOwner([&pReceiver] { pReceiver->OnPortFrame(); });
    });
    pReceiver = &receiver;
    owner.SetMessageHandler([&receiver](unsigned msg, unsigned wParam, unsigned) {
        if (msg == WM_PORT_RXCHAR) {
            receiver.OnPortRxChar(static_cast<uint8_t>(wParam));
        }
    });
    CSerialPort port;
    if (!owner.Run([&] { return port.Initialise(&owner, kPort, 256000) && port.StartMonitor(); })) {
        std::fprintf(stderr, "cannot open the port\n");
        std::exit(2);
    }

    double cpu0 = CpuSeconds();
    auto start = Clock::now();
    Result r = ForkWriter(pty.Fd(), mode, duration);
    // Wait for the last frames, a generous while.
    auto deadline = Clock::now() + 5s;
    while (handler.nFrames.load() < r.nFramesSent && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    r.seconds = Seconds(Clock::now() - start);
    r.cpu = CpuSeconds() - cpu0;
    owner.Run([&] { port.Close(); });
    r.nFramesSeen = handler.nFrames.load();
    return r;
}

// The same writer against a plain read loop on the raw slave.
Result RunPlain(Clock::duration duration) {
    PtyPair pty;  // both sides raw

    std::atomic<uint64_t> nTarget{UINT64_MAX};
    std::atomic<uint64_t> nRead{0};
    std::thread reader([&] {
        uint8_t buf[4096];
        for (;;) {
            ssize_t n = read(pty.slave, buf, sizeof buf);
            if (n <= 0) {
                return;
            }
            if (nRead.fetch_add(static_cast<uint64_t>(n)) + static_cast<uint64_t>(n) >=
                nTarget.load()) {
                return;
            }
        }
    });
    auto start = Clock::now();
    Result r = ForkWriter(pty.Fd(), Mode::BytesUnpaced, duration);
    while (nRead.load() < r.nBytes) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    r.seconds = Seconds(Clock::now() - start);
    // The reader may be waiting in read() again: one more byte lets it see the end.
    nTarget = r.nBytes;
    pty.Write({0});
    reader.join();
    r.nFramesSeen = r.nFramesSent;
    return r;
}

}  // namespace

int main() {
    std::string templ = (std::filesystem::temp_directory_path() / "quorix-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    setenv("QUORIX_PORTS_DIR", templ.c_str(), 1);

    bool lost = false;
    auto report = [&](const char* what, const Result& r) {
        std::printf("%-34s %9llu bytes %7llu frames sent %7llu handled in %.2f s\n", what,
                    static_cast<unsigned long long>(r.nBytes),
                    static_cast<unsigned long long>(r.nFramesSent),
                    static_cast<unsigned long long>(r.nFramesSeen), r.seconds);
        if (r.nFramesSeen != r.nFramesSent) {
            std::printf("  LOST %llu frames\n",
                        static_cast<unsigned long long>(r.nFramesSent - r.nFramesSeen));
            lost = true;
        }
    };

    // (a)
    Result plain = RunPlain(2s);
    report("plain read loop, byte writes", plain);
    Result fast = RunDriver(templ, Mode::BytesUnpaced, 2s);
    report("driver path, byte writes unpaced", fast);
    double plainRate = static_cast<double>(plain.nBytes) / plain.seconds;
    double rate = static_cast<double>(fast.nBytes) / fast.seconds;
    std::printf(
        "(a) sustained rate without loss: %.0f bytes/s = %.1f x line rate (25600 bytes/s)"
        " = %.2f x plain read loop (%.0f bytes/s)   target >= 20 x line rate\n",
        rate, rate / kLineRate, rate / plainRate, plainRate);

    // (b)
    Result frames = RunDriver(templ, Mode::FramesPaced, 3s);
    report("driver path, frames paced", frames);
    Result bytes = RunDriver(templ, Mode::BytesPaced, 3s);
    report("driver path, bytes paced", bytes);
    double cpuFrames = frames.cpu / frames.seconds;
    double cpuBytes = bytes.cpu / bytes.seconds;
    std::printf(
        "(b) CPU s per s of traffic at 25600 bytes/s: whole frames per write %.3f"
        " (target <= 0.05), one byte per write %.3f (target <= 0.20)\n",
        cpuFrames, cpuBytes);

    std::filesystem::remove_all(templ);
    std::printf("ratio %.1f cpu-frames %.3f cpu-bytes %.3f\n", rate / kLineRate, cpuFrames,
                cpuBytes);
    return lost ? 1 : 0;
}

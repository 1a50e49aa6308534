/*
 * Plays the program's side of the serial line against the simulator's pseudo-terminal, whose slave
 * it opens raw and non-blocking. Frame builds command frames, and Write or Send puts them on the
 * line. Answers are read either as raw bytes through ReadBytes or as whole frames through
 * ReadFrames, and both wait with poll until a deadline. ReadFrames keeps bytes it has read but not
 * yet returned in m_pending, which Quiet and later calls share, and puts bytes found before a
 * start byte into m_stray. ReadBytes reads the descriptor directly and ignores m_pending, so using
 * both on one client can split a frame between them.
 */
#pragma once
// The program's end of the line for the simulator tests: opens the pty slave raw, writes
// command frames and reads the answers back, with generous deadlines.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using ByteVec = std::vector<uint8_t>;

class CPtyClient {
public:
    explicit CPtyClient(const std::string& path) {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal. If the open fails,
        // m_fd stays negative and IsOpen reports it.
        m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0) {
            termios tio{};
            tcgetattr(m_fd, &tio);
            // Raw mode passes bytes such as 0x24 and 0x2A through with no line editing or
            // translation.
            cfmakeraw(&tio);
            tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~CPtyClient() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    CPtyClient(const CPtyClient&) = delete;
    CPtyClient& operator=(const CPtyClient&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    void Write(const ByteVec& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
            // A partial write loops for the rest. A zero or error return ends the call with the
            // remaining bytes unsent.
            if (n <= 0) {
                return;
            }
            done += static_cast<size_t>(n);
        }
    }

    // A command frame with the fixed filler payload unless one is given.
    static ByteVec Frame(uint8_t code,
                         const std::vector<uint8_t>& payload = {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        // The length byte is always 9, the size of the default payload. The checksum is the low
        // byte of the payload's sum: the default 1 to 9 sums to 45, which is 0x2D, followed by the
        // end byte 0x2A.
        ByteVec f{0x24, code, 9};
        unsigned sum = 0;
        for (uint8_t b : payload) {
            f.push_back(b);
            sum += b;
        }
        f.push_back(static_cast<uint8_t>(sum & 0xFF));
        f.push_back(0x2A);
        return f;
    }
    void Send(uint8_t code, const std::vector<uint8_t>& payload = {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        Write(Frame(code, payload));
    }

    // Reads until at least count bytes have arrived or the deadline passes.
    ByteVec ReadBytes(size_t count, std::chrono::milliseconds deadline) {
        ByteVec out;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !WaitReadable(static_cast<int>(left.count()))) {
                break;
            }
            uint8_t buf[512];
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            // One read can pass count, so the result may hold more bytes than asked, and nothing
            // is kept back for later calls.
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

    // Reads whole response frames (start byte, code, n, n bytes, one byte, end byte) until
    // count have arrived or the deadline passes; bytes outside frames are kept in Stray().
    std::vector<ByteVec> ReadFrames(
        size_t count, std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
        std::vector<ByteVec> frames;
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            while (frames.size() < count && !m_pending.empty()) {
                if (m_pending[0] != 0x24) {
                    m_stray.push_back(m_pending[0]);
                    m_pending.erase(m_pending.begin());
                    continue;
                }
                // A frame is its payload length plus 5 bytes: start, code, length, checksum and
                // end. Until all of them have arrived, the loop waits for more input. Neither the
                // checksum nor the end byte is checked here.
                if (m_pending.size() < 3 || m_pending.size() < size_t{m_pending[2]} + 5) {
                    break;
                }
                const auto len = static_cast<long>(m_pending[2]) + 5;
                frames.emplace_back(m_pending.begin(), m_pending.begin() + len);
                m_pending.erase(m_pending.begin(), m_pending.begin() + len);
            }
            if (frames.size() >= count) {
                // Frames read beyond count stay in m_pending for the next call.
                return frames;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !WaitReadable(static_cast<int>(left.count()))) {
                return frames;
            }
            uint8_t buf[512];
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0) {
                return frames;
            }
            m_pending.insert(m_pending.end(), buf, buf + n);
        }
    }

    ByteVec ReadFrame() {
        auto frames = ReadFrames(1);
        return frames.empty() ? ByteVec{} : frames[0];
    }

    // True when nothing at all arrives within the window.
    bool Quiet(std::chrono::milliseconds window) {
        // Bytes already pending count as arrival, so a leftover partial frame makes this false
        // without polling.
        return m_pending.empty() && !WaitReadable(static_cast<int>(window.count()));
    }

    const ByteVec& Stray() const { return m_stray; }
    const ByteVec& Pending() const { return m_pending; }

private:
    bool WaitReadable(int ms) const {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, ms) > 0 && (p.revents & POLLIN) != 0;
    }

    int m_fd = -1;
    ByteVec m_pending;
    ByteVec m_stray;
};

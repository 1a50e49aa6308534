#pragma once
// CThreadOwner: a port owner running on a plain std::thread with a queue of calls, for the
// tests (and benchmarks) that need a real second thread without Qt, e.g. under
// ThreadSanitizer. It records every port message and error (as reported and as the box's text); a
// test may add its own handler, run code on the owner's thread, stall it, or run a nested loop from
// a handler as a modal box would.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/PortOwner.h"

class CThreadOwner : public CPortOwner {
public:
    using MessageHandler = std::function<void(unsigned msg, unsigned wParam, unsigned lParam)>;
    using ErrorHandler = std::function<void(const std::string& text)>;

    // bRecord: keep every received byte and message (switch off for long benchmarks).
    explicit CThreadOwner(bool bRecord = true) : m_bRecord(bRecord) {
        m_thread = std::thread([this] { Loop(); });
    }
    ~CThreadOwner() override {
        {
            std::lock_guard lk(m_lock);
            m_bQuit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    CThreadOwner(const CThreadOwner&) = delete;
    CThreadOwner& operator=(const CThreadOwner&) = delete;

    void PostToOwner(std::function<void()> fn) override {
        {
            std::lock_guard lk(m_lock);
            m_calls.push_back(std::move(fn));
        }
        m_wake.notify_all();
    }

    void OnPortMessage(unsigned msg, unsigned wParam, unsigned lParam) override {
        if (m_bRecord) {
            std::lock_guard lk(m_lock);
            if (msg == WM_PORT_RXCHAR) {
                m_bytes.push_back(static_cast<uint8_t>(wParam));
            } else {
                m_messages.push_back({msg, wParam, lParam});
            }
            m_lastPort = lParam;
        }
        m_changed.notify_all();
        if (m_onMessage) {
            m_onMessage(msg, wParam, lParam);
        }
    }

    void OnPortError(const PortError& error) override {
        const std::string text = FormatPortError(error);
        {
            std::lock_guard lk(m_lock);
            m_portErrors.push_back(error);
            m_errors.push_back(text);
        }
        m_changed.notify_all();
        if (m_onError) {
            m_onError(text);
        }
    }

    // Handlers run on the owner's thread; set them before the port starts.
    void SetMessageHandler(MessageHandler fn) { m_onMessage = std::move(fn); }
    void SetErrorHandler(ErrorHandler fn) { m_onError = std::move(fn); }

    // Runs fn on the owner's thread and returns its result (the driver's calls belong there).
    template <class Fn>
    auto Run(Fn fn) -> decltype(fn()) {
        if (std::this_thread::get_id() == m_thread.get_id()) {
            return fn();
        }
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        PostToOwner([&task] { task(); });
        return result.get();
    }

    // Runs the queued calls for the given time, on the owner's thread, from inside a handler:
    // what a modal box's event loop does.
    void RunNestedLoop(std::chrono::milliseconds duration) {
        auto until = std::chrono::steady_clock::now() + duration;
        std::unique_lock lk(m_lock);
        while (!m_bQuit) {
            if (m_calls.empty()) {
                if (m_wake.wait_until(lk, until) == std::cv_status::timeout) {
                    return;
                }
                continue;
            }
            auto fn = std::move(m_calls.front());
            m_calls.pop_front();
            lk.unlock();
            fn();
            lk.lock();
            if (std::chrono::steady_clock::now() >= until) {
                return;
            }
        }
    }

    // Waits (on the calling thread) until pred, evaluated under the owner's record lock,
    // holds or timeout has passed; returns pred's last value.
    template <class Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds timeout) {
        std::unique_lock lk(m_lock);
        return m_changed.wait_for(lk, timeout, [&] { return pred(*this); });
    }

    // Snapshots of what the owner received. In WaitFor predicates use the unlocked members.
    std::vector<uint8_t> Bytes() {
        std::lock_guard lk(m_lock);
        return m_bytes;
    }
    size_t ByteCount() {
        std::lock_guard lk(m_lock);
        return m_bytes.size();
    }
    size_t MessageCount(unsigned msg) {
        std::lock_guard lk(m_lock);
        return CountUnlocked(msg);
    }
    std::vector<std::string> Errors() {
        std::lock_guard lk(m_lock);
        return m_errors;
    }
    // The errors as the driver reported them.
    std::vector<PortError> PortErrors() {
        std::lock_guard lk(m_lock);
        return m_portErrors;
    }
    unsigned LastPort() {
        std::lock_guard lk(m_lock);
        return m_lastPort;
    }
    std::thread::id ThreadId() const { return m_thread.get_id(); }

    struct Message {
        unsigned msg, wParam, lParam;
    };
    // For WaitFor predicates (the lock is held there).
    size_t CountUnlocked(unsigned msg) const {
        size_t n = 0;
        for (const Message& m : m_messages) {
            n += m.msg == msg ? 1 : 0;
        }
        return n;
    }
    std::vector<uint8_t> m_bytes;
    std::vector<Message> m_messages;
    std::vector<std::string> m_errors;
    std::vector<PortError> m_portErrors;

private:
    void Loop() {
        std::unique_lock lk(m_lock);
        for (;;) {
            m_wake.wait(lk, [&] { return m_bQuit || !m_calls.empty(); });
            if (m_calls.empty()) {
                return;
            }
            auto fn = std::move(m_calls.front());
            m_calls.pop_front();
            lk.unlock();
            fn();
            lk.lock();
        }
    }

    const bool m_bRecord;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_calls;
    bool m_bQuit = false;
    unsigned m_lastPort = 0;
    MessageHandler m_onMessage;
    ErrorHandler m_onError;
    std::thread m_thread;
};

#pragma once

#include <functional>
#include <mutex>
#include <thread>

// The thread that shows the information title while the feeds are read: one at a time, a new
// one waits for the last. The owner joins it before the parts the body uses go.
class TitleThread {
public:
    TitleThread() = default;
    ~TitleThread() { join(); }
    TitleThread(const TitleThread&) = delete;
    TitleThread& operator=(const TitleThread&) = delete;

    void start(std::function<void()> body) {
        std::lock_guard lock(m_mutex);
        if (m_thread.joinable())
            m_thread.join();
        m_thread = std::thread(std::move(body));
    }
    // Waits for a running title thread.
    void join() {
        std::lock_guard lock(m_mutex);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::thread m_thread;
};

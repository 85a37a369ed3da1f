#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The last bound of the quit. A few steps cannot be interrupted once begun (SQLite
// indexing one huge text runs as a single step): should the quit still run when
// `limit` has passed, the watchdog says what was given up and ends the process at once.
// Nothing is half written by that: a write that never committed is not in the history.
// The process ends with `exitCode` as it is then: a failure found after the watchdog was
// armed still ends the program as a failure. Disarmed when destroyed.
class QuitWatchdog
{
public:
    // `exitCode` must outlive the watchdog.
    QuitWatchdog(std::chrono::milliseconds limit, const std::atomic<int> &exitCode);
    ~QuitWatchdog();

    QuitWatchdog(const QuitWatchdog &) = delete;
    QuitWatchdog &operator=(const QuitWatchdog &) = delete;

    // Run on the watchdog's thread just before the process ends (it logs what is given
    // up); empty for none. Whatever it uses must stay valid until it is replaced.
    void setLastWords(std::function<void()> lastWords);

private:
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_done = false;
    std::function<void()> m_lastWords;
    std::thread m_thread;
};

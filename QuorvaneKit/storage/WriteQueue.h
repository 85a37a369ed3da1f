#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread of its own that runs the jobs given to it one at a time, in the order
// given. post() may be called from any thread, also from a running job.
class WriteQueue
{
public:
    WriteQueue();
    // Runs what is still queued, then ends the thread.
    ~WriteQueue();

    WriteQueue(const WriteQueue &) = delete;
    WriteQueue &operator=(const WriteQueue &) = delete;

    // A job must not throw.
    void post(std::function<void()> job);
    // Returns once every job posted before the call has run. Not from a job.
    void waitUntilIdle();
    // The same, but gives up at `deadline`; true when idle.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);
    // Takes the jobs that have not begun off the queue, never to run them; answers how
    // many. The job running now, if any, finishes.
    std::size_t discardWaiting();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false; // a job is being run
    bool m_stopping = false;
    std::thread m_thread;
};

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread of its own that runs the jobs given to it one at a time. post() may be
// called from any thread, also from a running job.
//
// Jobs run in the order given, except that a job posted `first` (a deletion the user
// confirmed) goes ahead of every `yielding` job not yet begun, together with the other
// jobs queued before it, and asks a yielding job under way to give way: such a job
// watches yieldRequested() (DatabasePool::InterruptScope rolls its transaction back) and
// answers false when it gave way, to run again before the other yielding jobs.
// A `background` job (work nobody waits for) runs after every other job: one posted in
// any other lane goes ahead of it and asks it to give way when it is under way (it runs
// again after that one). It is the first to go at the end: stopBackground() drops those
// queued and stops the one under way.
class WriteQueue
{
public:
    enum class Lane {
        inOrder,  // in the order given
        yielding, // the same, but gives way to a job posted first
        first,    // ahead of the yielding jobs; never discarded
        background, // after all others, giving way to each; dropped by stopBackground()
    };

    WriteQueue();
    // Runs what is still queued, then ends the thread.
    ~WriteQueue();

    WriteQueue(const WriteQueue &) = delete;
    WriteQueue &operator=(const WriteQueue &) = delete;

    // A job must not throw. `discarded` is called, outside the queue's lock, when
    // discardWaiting() takes the job off the queue without running it.
    void post(std::function<void()> job);
    void post(Lane lane, std::function<bool()> job, std::function<void()> discarded = {});
    // Returns once every job posted before the call has run. Not from a job.
    void waitUntilIdle();
    // The same, but gives up at `deadline`; true when idle.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);
    // Takes the jobs that have not begun off the queue, never to run them, except those
    // posted first; answers how many. The job running now, if any, finishes.
    std::size_t discardWaiting();
    // Set while the job running now was asked to give way (or to stop); read by it.
    const std::atomic<bool> &yieldRequested() const { return m_yieldRequested; }
    // From now on every job not posted first runs with yieldRequested() set from its
    // start, and the one running now gets it too: each stops at its next step.
    void interruptFromNowOn();
    // From now on no background job runs: those queued are dropped (their `discarded` is
    // not called), the one under way is asked to give way and is not run again, and one
    // posted later is dropped at once.
    void stopBackground();

private:
    struct Job
    {
        Lane lane;
        std::function<bool()> run;
        std::function<void()> discarded;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_running = false; // a job is being run
    Lane m_runningLane = Lane::inOrder;
    std::atomic<bool> m_yieldRequested{false};
    bool m_interrupting = false;
    bool m_stopping = false;
    bool m_backgroundStopped = false;
    std::thread m_thread;
};

#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A few threads shared by every encrypted file, which authenticate and decrypt
// pages ahead of a scan while the scan goes on. A job is a set of tasks that
// whoever comes first runs: the helpers, or the file itself when it needs a page
// before any helper got to it, so that a busy machine slows a scan down to one
// thread, never below.
class PageWorkers
{
public:
    class Job
    {
    public:
        virtual ~Job() = default;
        // Runs one task as `participant` (1 and up); false when none is left.
        virtual bool runTask(int participant) = 0;
    };

    static PageWorkers &shared();

    // Threads that may take part in jobs, besides the caller.
    int helpers() const { return int(m_threads.size()); }

    // Hands `job` to the helpers, which run its tasks until it has none left. A
    // job must be safe to run after its poster forgot it. False (nothing queued)
    // when there are no helpers, or too many jobs wait for them.
    bool post(std::shared_ptr<Job> job);

private:
    PageWorkers();
    void work(int participant);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    int m_process = 0;
    std::vector<std::thread> m_threads;
};

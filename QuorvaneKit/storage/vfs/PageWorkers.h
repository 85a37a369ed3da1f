#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A few threads shared by every encrypted file, so that a run of pages can be
// authenticated in parallel. One job runs at a time; a caller that finds the
// workers busy does its job alone.
class PageWorkers
{
public:
    using Job = std::function<void(int task, int participant)>;

    static PageWorkers &shared();

    // Threads taking part in a job, the caller (participant 0) included.
    int participants() const { return int(m_threads.size()) + 1; }

    // Runs job(task, participant) for every task in [0, tasks) and returns when
    // all are done; false (nothing run) when another job is running, or for a
    // while after the helpers came late to a job.
    bool run(int tasks, const Job &job);

private:
    PageWorkers();
    void work(int participant);
    void takeTasks(std::uint32_t round, int tasks, const Job &job, int participant);

    std::mutex m_runLock;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const Job *m_job = nullptr;
    int m_tasks = 0;
    std::uint32_t m_round = 0;
    // Round in the high half, next task in the low half: a worker that wakes
    // late can never take a task of a later round with an earlier job.
    std::atomic<std::uint64_t> m_cursor{0};
    std::atomic<int> m_completed{0};
    int m_process = 0;
    int m_runsAlone = 0; // guarded by m_runLock
    std::vector<std::thread> m_threads;
};

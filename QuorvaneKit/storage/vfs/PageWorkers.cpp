#include "storage/vfs/PageWorkers.h"

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace {

// Jobs run alone after helpers came late, before they are asked again.
constexpr int runsAloneAfterLateHelpers = 64;

} // namespace

PageWorkers &PageWorkers::shared()
{
    // Never destroyed: workers may still be waiting when the program exits.
    static PageWorkers *workers = new PageWorkers;
    return *workers;
}

PageWorkers::PageWorkers()
    : m_process(int(getpid()))
{
    const int cores = int(std::thread::hardware_concurrency());
    const int helpers = std::clamp(cores - 1, 0, 3);
    for (int i = 0; i < helpers; ++i) {
        m_threads.emplace_back([this, i] { work(i + 1); });
        m_threads.back().detach();
    }
}

bool PageWorkers::run(int tasks, const Job &job)
{
    // A forked child has this object but not its threads.
    if (m_threads.empty() || int(getpid()) != m_process)
        return false;
    std::unique_lock<std::mutex> running(m_runLock, std::try_to_lock);
    if (!running.owns_lock())
        return false;
    if (m_runsAlone > 0) {
        --m_runsAlone;
        return false;
    }
    std::uint32_t round;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        round = ++m_round;
        m_job = &job;
        m_tasks = tasks;
        m_completed.store(0);
        m_cursor.store(std::uint64_t(round) << 32);
    }
    m_wake.notify_all();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    takeTasks(round, tasks, job, 0);
    const auto ownPart = Clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_completed.load() == tasks; });
    m_job = nullptr;
    // On a busy machine a helper may hold a task while it waits for a core; the
    // caller then waits for it longer than for half its own part of the job.
    if (2 * (Clock::now() - ownPart) > ownPart - start)
        m_runsAlone = runsAloneAfterLateHelpers;
    return true;
}

void PageWorkers::takeTasks(std::uint32_t round, int tasks, const Job &job, int participant)
{
    for (;;) {
        std::uint64_t cursor = m_cursor.load();
        const int task = int(cursor & 0xffffffffu);
        if (std::uint32_t(cursor >> 32) != round || task >= tasks)
            return;
        if (!m_cursor.compare_exchange_weak(cursor, cursor + 1))
            continue;
        job(task, participant);
        if (m_completed.fetch_add(1) + 1 == tasks) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.notify_all();
        }
    }
}

void PageWorkers::work(int participant)
{
    std::uint32_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_round != seen; });
        seen = m_round;
        const Job *job = m_job;
        const int tasks = m_tasks;
        lock.unlock();
        if (job)
            takeTasks(seen, tasks, *job, participant);
        lock.lock();
    }
}

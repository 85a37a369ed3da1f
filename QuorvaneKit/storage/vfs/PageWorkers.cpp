#include "storage/vfs/PageWorkers.h"

#include <algorithm>
#include <unistd.h>

namespace {

// Jobs waiting for the helpers at most: when they have no core for a while, new
// jobs are left to their posters rather than piling up.
constexpr size_t longestQueue = 16;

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

bool PageWorkers::post(std::shared_ptr<Job> job)
{
    // A forked child has this object but not its threads.
    if (m_threads.empty() || int(getpid()) != m_process)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.size() >= longestQueue)
            return false;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_all();
    return true;
}

void PageWorkers::work(int participant)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return !m_queue.empty(); });
        std::shared_ptr<Job> job = m_queue.front();
        lock.unlock();
        while (job->runTask(participant)) {
        }
        // The first helper to find the job done takes it off the queue; the
        // last reference goes outside the lock.
        std::shared_ptr<Job> finished;
        lock.lock();
        if (!m_queue.empty() && m_queue.front() == job) {
            finished = std::move(m_queue.front());
            m_queue.pop_front();
        }
        lock.unlock();
        finished.reset();
        job.reset();
        lock.lock();
    }
}

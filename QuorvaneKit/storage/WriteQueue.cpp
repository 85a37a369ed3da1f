/*
 * Runs posted jobs one by one on a single worker thread, ordered by lane. One deque holds the
 * waiting jobs: post() places a job where its lane belongs, and run() takes from the front. One
 * mutex guards the deque and the flags, but jobs run without it, so that they may post again.
 * Giving way is cooperative: the queue only raises m_yieldRequested, and a job that answers false
 * is normally put back. Background jobs stay at the tail throughout, which the searches for an
 * insert position depend on.
 */
#include "storage/WriteQueue.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

bool givesWay(WriteQueue::Lane lane)
{
    return lane == WriteQueue::Lane::yielding || lane == WriteQueue::Lane::background;
}

} // namespace

// The thread is the last member declared, so the mutex, the deque and the flags exist before run()
// touches them.
WriteQueue::WriteQueue() : m_thread([this] { run(); }) {}

WriteQueue::~WriteQueue()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so the worker cannot miss it between testing its wait condition and
        // falling asleep. run() returns only once the deque is empty, so join() waits for the
        // queued jobs too.
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void WriteQueue::post(std::function<void()> job)
{
    // A plain job cannot give way, so the wrapper answers true and it is never put back.
    post(Lane::inOrder, [job = std::move(job)] {
        job();
        return true;
    });
}

void WriteQueue::post(Lane lane, std::function<bool()> job, std::function<void()> discarded)
{
    {
        std::lock_guard lock(m_mutex);
        if (lane == Lane::background && m_backgroundStopped)
            return; // what it holds goes on return, outside the lock
        Job posted{lane, std::move(job), std::move(discarded)};
        if (lane == Lane::background) {
            m_jobs.push_back(std::move(posted));
        } else if (lane != Lane::first) {
            // Goes behind every other waiting job but before the first background one; with no
            // background job waiting, that is the end of the deque.
            const auto background = std::find_if(m_jobs.begin(), m_jobs.end(),
                                                 [](const Job &queued) { return queued.lane == Lane::background; });
            m_jobs.insert(background, std::move(posted));
            if (m_running && m_runningLane == Lane::background)
                m_yieldRequested = true;
        } else {
            // The jobs queued before it keep their order and go first with it.
            const auto yielding = std::stable_partition(m_jobs.begin(), m_jobs.end(),
                                                        [](const Job &queued) { return !givesWay(queued.lane); });
            // With A and C in order, B yielding and D background, the queue A, B, C, D becomes A,
            // C, F, B, D when F is posted first. An earlier first job stays ahead of F.
            m_jobs.insert(yielding, std::move(posted));
            if (m_running && givesWay(m_runningLane))
                m_yieldRequested = true;
        }
    }
    m_wake.notify_one();
}

void WriteQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    // A running job counts as not idle, so a job that waited here would wait for itself. Jobs
    // posted during the wait prolong it.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_running; });
}

bool WriteQueue::waitUntilIdle(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_until(lock, deadline, [this] { return m_jobs.empty() && !m_running; });
}

std::size_t WriteQueue::discardWaiting()
{
    std::vector<Job> discarded;
    {
        std::lock_guard lock(m_mutex);
        const auto kept = std::stable_partition(m_jobs.begin(), m_jobs.end(),
                                                [](const Job &queued) { return queued.lane == Lane::first; });
        std::move(kept, m_jobs.end(), std::back_inserter(discarded));
        m_jobs.erase(kept, m_jobs.end());
        // The worker signals idle only after running a job, so waiters must be woken here when
        // this call empties the deque.
        if (m_jobs.empty() && !m_running)
            m_idle.notify_all();
    }
    // What the jobs held goes here, outside the lock.
    for (Job &job : discarded) {
        // These callbacks run on the caller's thread, in queue order.
        if (job.discarded)
            job.discarded();
    }
    return discarded.size();
}

void WriteQueue::interruptFromNowOn()
{
    std::lock_guard lock(m_mutex);
    // Nothing resets this flag; run() consults it for each later job, while the lines below reach
    // the one already running.
    m_interrupting = true;
    if (m_running && m_runningLane != Lane::first)
        m_yieldRequested = true;
}

void WriteQueue::stopBackground()
{
    std::vector<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_backgroundStopped = true;
        // The dropped jobs move into a vector declared outside the locked block, so they are
        // destroyed only after the mutex is released.
        const auto kept = std::stable_partition(m_jobs.begin(), m_jobs.end(),
                                                [](const Job &queued) { return queued.lane != Lane::background; });
        std::move(kept, m_jobs.end(), std::back_inserter(dropped));
        m_jobs.erase(kept, m_jobs.end());
        if (m_running && m_runningLane == Lane::background)
            m_yieldRequested = true;
        if (m_jobs.empty() && !m_running)
            m_idle.notify_all();
    }
    // What the jobs held goes here, outside the lock.
}

void WriteQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and nothing left to run
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        m_runningLane = job.lane;
        // Sets the flag afresh for each job, before the lock is released, so a request meant for
        // the previous job does not reach this one, and one made from here on is not overwritten.
        m_yieldRequested = m_interrupting && job.lane != Lane::first;
        lock.unlock();
        const bool done = job.run();
        // Done while m_running is still true, so waitUntilIdle() returns only after the finished
        // job's captures are gone.
        if (done)
            job = Job{}; // whatever the job held goes on this thread, outside the lock
        lock.lock();
        m_running = false;
        m_yieldRequested = false;
        if (!done && job.lane == Lane::background && m_backgroundStopped) {
            // Gave way to the stop: not run again. What it holds goes outside the lock.
            Job dropped = std::move(job);
            lock.unlock();
            dropped = Job{};
            lock.lock();
        } else if (!done) {
            // Gave way: again before the other jobs of its kind.
            const Lane lane = job.lane;
            // Puts the job before its waiting peers but behind those it gave way to: if Y1 gave
            // way to F while Y2 waited, the queue F, Y2 becomes F, Y1, Y2.
            const auto yielding = std::find_if(m_jobs.begin(), m_jobs.end(), [lane](const Job &queued) {
                return lane == Lane::background ? queued.lane == Lane::background : givesWay(queued.lane);
            });
            m_jobs.insert(yielding, std::move(job));
            // The deque now holds at least this job, so there is no idle state to announce.
            continue;
        }
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

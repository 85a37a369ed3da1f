#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class Clock;
class ClockTimer;

// The store's one record of a truncating checkpoint still owed after clips were
// deleted. Deleted content stays in the write-ahead log until a checkpoint copies the
// log into the file and truncates it, and a checkpoint cannot finish while a reader
// still uses the log or another write runs; such a checkpoint is owed, not done. It is
// tried again once the readers have left, after the next write and from a single-shot
// timer of the clock with a doubling delay, until one finishes. Only a checkpoint still
// owed when that delay has reached its maximum is worth a warning.
//
// Safe to call from any thread. An attempt never waits: the checkpoint function must
// fail at once when it cannot finish, and while one thread attempts, another thread's
// call leaves the work to it. The retry timer lives on the thread that created the
// checkpoint; its attempts run there, or through the dispatcher when one is set.
class DeletionCheckpoint
{
public:
    using Dispatcher = std::function<void(std::function<void()> attempt)>;

    // `checkpoint` runs the truncating checkpoint and throws when it did not finish.
    DeletionCheckpoint(std::function<void()> checkpoint, const Clock &clock,
                       std::chrono::milliseconds firstRetryDelay = std::chrono::seconds(1),
                       std::chrono::milliseconds maximumRetryDelay = std::chrono::minutes(1));
    ~DeletionCheckpoint();

    DeletionCheckpoint(const DeletionCheckpoint &) = delete;
    DeletionCheckpoint &operator=(const DeletionCheckpoint &) = delete;

    // Clips were deleted and the deletion has committed: checkpoint now, or owe it.
    void afterDeletion() noexcept;
    // Settles an owed checkpoint; does nothing when none is owed. True when none is
    // owed afterwards (false also while another thread's attempt is still running).
    bool settle() noexcept;
    // The last reader has left: an owed checkpoint is tried again, through the
    // dispatcher when one is set.
    void readersLeft() noexcept;

    bool isOwed() const;
    // The delay of the timer that retries an owed checkpoint.
    std::chrono::milliseconds retryDelay() const;

    // Hands the timer's attempts to `dispatcher` (such as a writer thread's queue) instead
    // of running them on the timer's thread; an empty one restores that.
    void setRetryDispatcher(Dispatcher dispatcher);

private:
    bool attempt() noexcept;
    void scheduleRetryLocked();
    void stopRetryLocked();
    void retryFired();

    const std::function<void()> m_checkpoint;
    const std::chrono::milliseconds m_firstRetryDelay;
    const std::chrono::milliseconds m_maximumRetryDelay;

    mutable std::mutex m_mutex; // guards the fields below
    bool m_owed = false;
    quint64 m_deletions = 0; // deletions reported so far, so an attempt knows what it covered
    std::chrono::milliseconds m_retryDelay;
    Dispatcher m_dispatcher;
    bool m_readersLeftQueued = false; // an attempt for readers that left is on its way
    bool m_warned = false;            // the owed checkpoint has been warned of

    std::mutex m_attempting; // held by the one attempt running
    std::unique_ptr<ClockTimer> m_retryTimer;
};

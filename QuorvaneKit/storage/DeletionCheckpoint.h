#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

// The store's one record of a truncating checkpoint still owed after clips were
// deleted. Deleted content stays in the write-ahead log until a checkpoint copies the
// log into the file and truncates it, and a checkpoint cannot finish while a reader
// still uses the log; such a checkpoint is owed, not done. It is tried again before the
// next repository write and, when an event loop runs, from a single-shot timer with a
// doubling delay, until one finishes.
//
// Lives on the thread that created it (the main thread); calls from other threads
// only schedule the timer there.
class DeletionCheckpoint
{
public:
    // `checkpoint` runs the truncating checkpoint and throws when it did not finish.
    explicit DeletionCheckpoint(std::function<void()> checkpoint,
                                std::chrono::milliseconds firstRetryDelay = std::chrono::seconds(1),
                                std::chrono::milliseconds maximumRetryDelay = std::chrono::minutes(1));

    DeletionCheckpoint(const DeletionCheckpoint &) = delete;
    DeletionCheckpoint &operator=(const DeletionCheckpoint &) = delete;

    // Clips were deleted and the deletion has committed: checkpoint now, or owe it.
    void afterDeletion() noexcept;
    // Settles an owed checkpoint; does nothing when none is owed. True when none is
    // owed afterwards.
    bool settle() noexcept;

    bool isOwed() const { return m_owed; }
    // The delay of the timer that retries an owed checkpoint.
    std::chrono::milliseconds retryDelay() const { return m_retryDelay; }

private:
    bool attempt() noexcept;
    void scheduleRetry();

    std::function<void()> m_checkpoint;
    const std::chrono::milliseconds m_firstRetryDelay;
    const std::chrono::milliseconds m_maximumRetryDelay;
    std::chrono::milliseconds m_retryDelay;
    bool m_owed = false;
    QTimer m_retryTimer;
};

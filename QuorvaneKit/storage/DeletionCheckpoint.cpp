/*
 * Runs the checkpoint callback after deletions and remembers a debt until it succeeds. Deletions,
 * settle calls, departing readers and the timer all end in attempt, which one thread at a time
 * carries out. `m_attempting` is held for the whole attempt, while `m_mutex` is taken only briefly
 * and is free while the callback runs. A failure starts the timer with a growing delay; a success
 * clears the debt and resets the delay.
 */
#include "storage/DeletionCheckpoint.h"

#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "records/DatabaseError.h"
#include "concurrency/ThreadHandOff.h"

#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcCheckpoint, "app.quorvane.Quorvane.Kit.clip-database")

QString describe(std::exception_ptr error)
{
    // Throwing the exception again is the way to learn its type from an exception_ptr.
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError &databaseError) {
        return databaseError.description();
    } catch (const std::exception &other) {
        return QString::fromLocal8Bit(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Runs `call` on the timer's thread: at once when that is this one, queued otherwise.
template <typename Call>
void onTimerThread(ClockTimer *timer, Call call)
{
    // The callers hold `m_mutex`, and on the timer's own thread `call` runs right here, so it must
    // not take that lock.
    if (QThread::currentThread() == timer->thread())
        call();
    else
        postToThreadOf(timer, std::move(call));
}

} // namespace

// A maximum below the first delay is raised to it, so the cap never shortens a wait.
DeletionCheckpoint::DeletionCheckpoint(std::function<void()> checkpoint, const Clock &clock,
                                       std::chrono::milliseconds firstRetryDelay,
                                       std::chrono::milliseconds maximumRetryDelay)
    : m_checkpoint(std::move(checkpoint)),
      m_firstRetryDelay(firstRetryDelay),
      m_maximumRetryDelay(std::max(firstRetryDelay, maximumRetryDelay)),
      m_retryDelay(firstRetryDelay),
      m_retryTimer(clock.createTimer(nullptr))
{
    // With the timer as context object, the slot runs on the timer's thread.
    QObject::connect(m_retryTimer.get(), &ClockTimer::timeout, m_retryTimer.get(), [this] { retryFired(); });
}

DeletionCheckpoint::~DeletionCheckpoint() = default;

void DeletionCheckpoint::afterDeletion() noexcept
{
    {
        // The debt is recorded before the attempt, and the lock is dropped first because attempt
        // takes the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        m_owed = true;
        ++m_deletions;
    }
    attempt();
}

bool DeletionCheckpoint::settle() noexcept
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_owed)
            return true;
    }
    return attempt();
}

bool DeletionCheckpoint::isOwed() const
{
    std::lock_guard lock(m_mutex);
    return m_owed;
}

std::chrono::milliseconds DeletionCheckpoint::retryDelay() const
{
    std::lock_guard lock(m_mutex);
    return m_retryDelay;
}

void DeletionCheckpoint::readersLeft() noexcept
{
    std::lock_guard lock(m_mutex);
    // However many readers leave in a row, at most one attempt for them is queued.
    if (!m_owed || m_readersLeftQueued)
        return;
    m_readersLeftQueued = true;
    auto attemptOnce = [this] {
        {
            // Cleared before the attempt, so that a reader leaving while it runs can queue
            // another.
            std::lock_guard lock(m_mutex);
            m_readersLeftQueued = false;
        }
        settle();
    };
    // Handed over under the lock: once the dispatcher is taken away, nothing more goes
    // to it. Never run here: this is a reader's thread.
    if (m_dispatcher)
        m_dispatcher(std::move(attemptOnce));
    else
        postToThreadOf(m_retryTimer.get(), std::move(attemptOnce));
}

void DeletionCheckpoint::setRetryDispatcher(Dispatcher dispatcher)
{
    std::lock_guard lock(m_mutex);
    m_dispatcher = std::move(dispatcher);
}

bool DeletionCheckpoint::attempt() noexcept
{
    std::unique_lock attempting(m_attempting, std::try_to_lock);
    // The running attempt sees this call's deletion when it is done and goes again.
    if (!attempting.owns_lock())
        return false;
    for (;;) {
        quint64 covered = 0;
        {
            std::lock_guard lock(m_mutex);
            if (!m_owed)
                return true;
            // If this is 3 and a deletion raises the counter to 4 during the callback, the loop
            // runs the checkpoint once more.
            covered = m_deletions;
        }
        try {
            m_checkpoint();
        } catch (...) {
            // With the default delays the seventh failure in a row is the first to find the delay
            // at its maximum and warns; `m_warned` keeps later ones at debug level until a
            // success.
            std::lock_guard lock(m_mutex);
            // A reader or a write in the way is the usual case, and short.
            if (m_retryDelay >= m_maximumRetryDelay && !std::exchange(m_warned, true))
                qCWarning(lcCheckpoint) << "checkpoint after deletion has not finished for a while, still retrying:"
                                        << describe(std::current_exception());
            else
                qCDebug(lcCheckpoint) << "checkpoint after deletion did not finish, retrying later:"
                                      << describe(std::current_exception());
            scheduleRetryLocked();
            return false;
        }
        std::lock_guard lock(m_mutex);
        // A deletion that committed while the checkpoint ran may not be in it.
        if (m_deletions != covered)
            continue;
        m_owed = false;
        m_warned = false;
        m_retryDelay = m_firstRetryDelay;
        stopRetryLocked();
        return true;
    }
}

void DeletionCheckpoint::scheduleRetryLocked()
{
    // The default delays run 1, 2, 4, 8, 16, 32 and then 60 seconds. Every failed attempt doubles
    // the delay, not only those the timer started.
    const std::chrono::milliseconds delay = m_retryDelay;
    m_retryDelay = std::min(m_retryDelay * 2, m_maximumRetryDelay);
    onTimerThread(m_retryTimer.get(), [timer = m_retryTimer.get(), delay] { timer->start(delay); });
}

void DeletionCheckpoint::stopRetryLocked()
{
    onTimerThread(m_retryTimer.get(), [timer = m_retryTimer.get()] { timer->stop(); });
}

void DeletionCheckpoint::retryFired()
{
    Dispatcher dispatcher;
    {
        std::lock_guard lock(m_mutex);
        // A timeout may arrive after another attempt has settled the debt.
        if (!m_owed)
            return;
        // Copied so that it is called without the lock: a dispatcher may run the attempt at once,
        // and that locks `m_mutex` again.
        dispatcher = m_dispatcher;
    }
    if (dispatcher)
        dispatcher([this] { settle(); });
    else
        settle();
}

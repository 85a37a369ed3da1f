#pragma once

#include "records/StoreWriteFailure.h"
#include "store/ClipStore.h"
#include "storage/ClipDatabase.h"
#include "storage/WriteQueue.h"

#include <QDeadlineTimer>
#include <QList>
#include <QThreadPool>

#include <atomic>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

class SharedRecentClips;

// What a ClipStore keeps to itself: the database, the writer, the read threads and the
// bookkeeping that keeps every call in its place in the call order.
//
// The order, call by call (a call's place is when it is counted under m_gateMutex):
//
//   call                  waits before it runs for              why
//   --------------------  ------------------------------------  -----------------------------------
//   write (any kind)      every write called before it          one writer thread, first in first
//                                                               out: writes apply in call order
//   deletion              not for capture's writes called       a confirmed deletion never waits for
//                         before it: the one under way is       a large copy; the copy is stored
//                         rolled back and run again after it    after it, or given up at quit
//   write (any kind)      every read called before it to end    a read sees the store as its place
//                         (m_readsUnfinished: the earliest       leaves it, even while a later read,
//                         unfinished read's index)               finishing first, frees a slot
//   read                  every gating write called before it   a window reads what it wrote first
//                         (m_waitingReads until no number up
//                         to its own is in m_gatingUnfinished)
//   read                  nothing else: no waited write, no     capture's writes gate no read, so a
//                         other read                            large copy holds up no window
//   finishing a future    every call made before it             continuations see results in call
//                         (m_completed, on the store's thread)  order
//   the recent-clips      nothing: the database reads it again  a window learns of a clip once it is
//   observation           on its own fetch threads after each   committed, whoever wrote it; each
//   (observeRecent)       commit that changed the clips,        list tells how many commits it saw
//                         outside the gate and the futures'     (deliveredChanges)
//                         order
//
// Outside the order: committedExcludedApps() (capture's reading thread needs what is
// committed now), the image files (sealing a large picture holds up nothing), the
// erasing of deleted clips (it gives way like capture's writes), the indexing of large
// texts after their rows (it gives way to every other write; a quit drops it), and the
// two quits:
// stopWrites() drops the writes not begun, except deletions, and counts them as done,
// so the reads and waited writes behind them never wait for ever, and drain(deadline)
// drops the reads first. tst_ClipStoreOrder holds random interleavings against this table.
class ClipStorePrivate
{
public:
    ClipStorePrivate(ClipStore &store, ClipDatabase &database);
    ~ClipStorePrivate();

    // `job` as a write or a read in call order; its future is finished on the store's
    // thread in call order, and its failure logged.
    void post(ClipStore::Call call, const char *operation, std::function<ClipStore::Ran()> job);
    // `fn()` as a write or a read in the same order, answered through a std::future on
    // the thread that ran it (a waited call); nothing is logged.
    template <typename Fn>
    auto writeWaited(Fn fn) -> std::future<std::invoke_result_t<Fn &>>;
    template <typename Fn>
    auto readWaited(Fn fn) -> std::future<std::invoke_result_t<Fn &>>;

    QList<StoreWriteFailure> drain();
    QList<StoreWriteFailure> drain(QDeadlineTimer deadline);
    void stopWrites();

    // Indexes the large texts that wait for their index (ClipRepository::indexNextWaiting),
    // newest first, one a write, each in the background lane: it gives way to every
    // deletion and to a window's write, and a quit or the store's end gives it up in
    // silence (the row stays listed, and is indexed at the next start). Any thread.
    void indexWaiting();

    ClipDatabase &database;
    SharedRecentClips *sharedRecent;

private:
    struct Completion
    {
        std::function<void()> finish; // on the store's thread, in call order
        std::optional<StoreWriteFailure> failure;
    };

    // Runs `fn` and gives `promise` its outcome.
    template <typename T, typename Fn>
    static void runFor(std::promise<T> &promise, Fn &fn);
    // Logs a failed call; answers the failure of a write.
    static std::optional<StoreWriteFailure> failed(const char *operation, std::exception_ptr error, bool isWrite);

    // A write of `lane`: capture's waited writes (yielding) gate no read, as no window's
    // read depends on them (windows learn of a new clip once it is committed), so a long
    // store of a large copy holds up no window; the others make every read called after
    // them wait for them. `job` answers false when it gave way, to run again later;
    // `discarded` runs when the quit drops it unrun.
    void postWrite(WriteQueue::Lane lane, std::function<bool()> job, std::function<void()> discarded = {});
    void postRead(std::function<void()> job);
    void complete(quint64 sequence, Completion completion);
    // Finishes the promises whose turn has come; answers the write failures among them.
    QList<StoreWriteFailure> deliverCompleted();
    void startRead(std::function<void()> job);
    // Counts the gating write `number` as done and starts the reads that waited for it.
    void gatingWriteFinished(quint64 number);
    // Whether a write that failed under way gave way to a deletion (to run again) rather
    // than stopped at quit.
    bool gaveWay() const { return m_writes->yieldRequested().load() && !m_stopped.load(); }
    // Erases deleted clips after their deletion, giving way like capture's writes.
    void postErasing(std::function<void()> erase);

    ClipStore &m_store;
    quint64 m_nextSequence = 0; // the store's thread only

    std::mutex m_completedMutex;
    std::map<quint64, Completion> m_completed;
    quint64 m_nextToFinish = 0;
    bool m_deliveryPosted = false;

    // Reads wait for the writes called before them, writes for the reads called
    // before them: every call sees the store as its place in the call order leaves it.
    // Held while a call is counted and queued, so that calls from other threads keep
    // the order of their counts.
    std::mutex m_gateMutex;
    std::condition_variable m_readFinished;
    quint64 m_gatingCalled = 0;            // gating writes called so far
    std::set<quint64> m_gatingUnfinished;  // the numbers of gating writes not yet done
    quint64 m_readsCalled = 0;
    std::set<quint64> m_readsUnfinished; // the call indices of reads not yet finished
    std::deque<std::pair<quint64, std::function<void()>>> m_waitingReads;

    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_erasingQueued{false};
    std::atomic<bool> m_indexingQueued{false};
    std::atomic<qsizetype> m_droppedAtQuit{0};

    QThreadPool m_readThreads;
    std::unique_ptr<WriteQueue> m_writes; // last: its thread ends first
};

template <typename T, typename Fn>
void ClipStorePrivate::runFor(std::promise<T> &promise, Fn &fn)
{
    try {
        if constexpr (std::is_void_v<T>) {
            fn();
            promise.set_value();
        } else {
            promise.set_value(fn());
        }
    } catch (...) {
        promise.set_exception(std::current_exception());
    }
}

template <typename Fn>
auto ClipStorePrivate::writeWaited(Fn fn) -> std::future<std::invoke_result_t<Fn &>>
{
    using T = std::invoke_result_t<Fn &>;
    // Shared: a job dropped at quit destroys it unanswered, which breaks the promise.
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    postWrite(WriteQueue::Lane::yielding, [this, promise, fn = std::move(fn)]() mutable {
        try {
            const DatabasePool::InterruptScope interruptible(m_writes->yieldRequested());
            if constexpr (std::is_void_v<T>) {
                fn();
                promise->set_value();
            } else {
                promise->set_value(fn());
            }
        } catch (...) {
            if (gaveWay())
                return false;
            promise->set_exception(std::current_exception());
        }
        return true;
    }, [this] { ++m_droppedAtQuit; });
    return future;
}

template <typename Fn>
auto ClipStorePrivate::readWaited(Fn fn) -> std::future<std::invoke_result_t<Fn &>>
{
    using T = std::invoke_result_t<Fn &>;
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    postRead([promise, fn = std::move(fn)]() mutable { runFor(*promise, fn); });
    return future;
}

#pragma once

#include "guard/GuardLogEntry.h"
#include "records/ClipCategoryCounts.h"
#include "records/ClipRecord.h"
#include "records/NewClip.h"
#include "records/SnippetRecord.h"
#include "records/SourceAppCount.h"
#include "records/StoreWriteFailure.h"
#include "storage/WriteQueue.h"

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class ClipDatabase;
class RecentClipsObservation;
class SharedRecentClips;

// The windows' way into the store: every clip, excluded-app, guard-log and snippet
// operation as an asynchronous call, so no window ever waits for the disk.
//
// Writes run one at a time, in call order, on the store's own writer thread; reads run
// on a small pool of their own, each after the writes called before it, so a read sees
// what the caller wrote first. Each call answers a QFuture that is finished on the
// store's thread (the thread that created it, which must run an event loop), in call
// order: continuations see results and errors in the order the calls were made (a
// blocking result() works too, but a window never waits). A failed call's
// future holds the operation's exception (DatabaseError for the database, the image
// store's errors for loadImage); a failed write is also logged at the error level.
//
// Call it from its own thread only. The synchronous repositories stay for tests and
// tools; they may be used beside the store.
class ClipStore final : public QObject
{
    Q_OBJECT

public:
    explicit ClipStore(ClipDatabase &database, QObject *parent = nullptr);
    // Drains first: every queued write is stored or logged as failed.
    ~ClipStore() override;

    ClipDatabase &database() const { return m_database; }

    // Clips: writes.
    QFuture<ClipRecord> insert(const NewClip &clip, const QDateTime &time, bool deduplicate);
    QFuture<void> setPinned(qint64 id, bool pinned);
    QFuture<void> markUsed(qint64 id, const QDateTime &time);
    QFuture<bool> extendExpiry(qint64 id, const QDateTime &time);
    QFuture<bool> deleteClip(qint64 id);
    QFuture<qint64> clearAll(bool keepPinned);
    QFuture<qint64> deleteUsedSince(const QDateTime &time, bool keepPinned);
    // The retention rule: clips last used before the cut-off.
    QFuture<qint64> deleteOlder(const QDateTime &cutoff, bool keepPinned);
    QFuture<qint64> deleteFromSource(const QString &bundleID, bool keepPinned);
    QFuture<qint64> purgeExpired(const QDateTime &now);
    QFuture<qint64> trimHistory(qint64 keep);
    QFuture<qint64> enforceImageLimit(qint64 limitBytes);

    // Clips: reads.
    QFuture<QList<ClipRecord>> recentClips(qint64 limit, qint64 offset = 0);
    QFuture<std::optional<ClipRecord>> record(qint64 id);
    QFuture<qint64> count();
    QFuture<ClipCategoryCounts> categoryCounts();
    QFuture<QList<SourceAppCount>> countsBySourceApp();
    QFuture<qint64> imageStorageBytes();
    // The decrypted bytes of a record's image file.
    QFuture<QByteArray> loadImage(const QString &relativePath);
    // As ClipRepository::observeRecent: delivered on this thread, bursts coalesced.
    // Called on the store's own thread, the watchers of the same list share its fetches.
    std::unique_ptr<RecentClipsObservation> observeRecent(qint64 limit) const;

    // Excluded applications.
    QFuture<QStringList> excludedApps();
    QFuture<void> addExcludedApp(const QString &bundleID);
    QFuture<void> removeExcludedApp(const QString &bundleID);
    QFuture<void> resetExcludedApps(const QStringList &bundleIDs);

    // Guard log.
    QFuture<void> recordGuardEntries(const QList<GuardLogEntry> &entries);
    QFuture<QList<GuardLogEntry>> recentGuardEntries(qint64 limit);
    QFuture<qint64> guardLogCount();
    QFuture<qint64> guardLogCountSince(const QDateTime &date);
    QFuture<void> clearGuardLog();

    // Snippets.
    QFuture<SnippetRecord> insertSnippet(const QString &title, const QString &body,
                                         const std::optional<QString> &groupName, const QDateTime &createdAt);
    QFuture<QList<SnippetRecord>> snippets();
    QFuture<std::optional<SnippetRecord>> snippet(qint64 id);
    QFuture<bool> updateSnippet(qint64 id, const QString &title, const QString &body,
                                const std::optional<QString> &groupName);
    QFuture<bool> deleteSnippet(qint64 id);
    QFuture<qint64> snippetCount();

    // For quitting: waits until every call made so far has run, finishes their futures
    // in order, and answers the writes among them that failed (each also logged). The
    // continuations of those futures are queued as usual. Blocks the calling thread.
    QList<StoreWriteFailure> drain();
    // For quitting within a bound: the same, but reads are dropped at once (they fail
    // with SQLITE_INTERRUPT, unlogged), and the writes that have not begun by `deadline`
    // never run: they are logged as not stored and their futures end cancelled. A write
    // running at the deadline is rolled back and logged as not stored; the pool takes
    // no write transaction after it.
    QList<StoreWriteFailure> drain(QDeadlineTimer deadline);

    // Any other work as a write or a read of this store, in the same order as the calls
    // above (the search library runs its queries through read()). `fn()` runs on the
    // writer or a read thread; `operation` names it in logs and failures.
    template <typename Fn>
    auto write(const char *operation, Fn fn) -> QFuture<std::invoke_result_t<Fn &>>;
    template <typename Fn>
    auto read(const char *operation, Fn fn) -> QFuture<std::invoke_result_t<Fn &>>;

private:
    struct Completion
    {
        std::function<void()> finish; // on the store's thread, in call order
        std::optional<StoreWriteFailure> failure;
    };

    // Runs `fn`, gives `promise` its outcome and answers how to finish it.
    template <typename T, typename Fn>
    static std::function<void()> runFor(const std::shared_ptr<QPromise<T>> &promise, Fn &fn,
                                        std::exception_ptr *error);
    // Logs a failed call; answers the failure of a write.
    static std::optional<StoreWriteFailure> failed(const char *operation, std::exception_ptr error, bool isWrite);

    void postWrite(std::function<void()> job);
    void postRead(std::function<void()> job);
    void complete(quint64 sequence, Completion completion);
    // Finishes the promises whose turn has come; answers the write failures among them.
    QList<StoreWriteFailure> deliverCompleted();
    void startRead(std::function<void()> job);
    void writeFinished();

    ClipDatabase &m_database;
    quint64 m_nextSequence = 0; // the store's thread only

    std::mutex m_completedMutex;
    std::map<quint64, Completion> m_completed;
    quint64 m_nextToFinish = 0;
    bool m_deliveryPosted = false;

    // Reads wait for the writes called before them, writes for the reads called
    // before them: every call sees the store as its place in the call order leaves it.
    std::mutex m_gateMutex;
    std::condition_variable m_readFinished;
    quint64 m_writesCalled = 0;
    quint64 m_writesDone = 0;
    quint64 m_readsCalled = 0;
    quint64 m_readsDone = 0;
    std::deque<std::pair<quint64, std::function<void()>>> m_waitingReads;

    QThreadPool m_readThreads;
    SharedRecentClips *m_sharedRecent;
    std::unique_ptr<WriteQueue> m_writes; // last: its thread ends first
};

template <typename T, typename Fn>
std::function<void()> ClipStore::runFor(const std::shared_ptr<QPromise<T>> &promise, Fn &fn, std::exception_ptr *error)
{
    // The outcome is given at once, so even a blocking result() on the store's thread
    // returns; only the finishing (which runs the continuations) waits for its turn.
    try {
        if constexpr (std::is_void_v<T>)
            fn();
        else
            promise->addResult(fn());
    } catch (...) {
        *error = std::current_exception();
        promise->setException(*error);
    }
    return [promise] { promise->finish(); };
}

template <typename Fn>
auto ClipStore::write(const char *operation, Fn fn) -> QFuture<std::invoke_result_t<Fn &>>
{
    using T = std::invoke_result_t<Fn &>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    const quint64 sequence = m_nextSequence++;
    postWrite([this, operation, sequence, promise, fn = std::move(fn)]() mutable {
        std::exception_ptr error;
        Completion completion{runFor(promise, fn, &error), std::nullopt};
        if (error)
            completion.failure = failed(operation, error, true);
        complete(sequence, std::move(completion));
    });
    return future;
}

template <typename Fn>
auto ClipStore::read(const char *operation, Fn fn) -> QFuture<std::invoke_result_t<Fn &>>
{
    using T = std::invoke_result_t<Fn &>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    const quint64 sequence = m_nextSequence++;
    postRead([this, operation, sequence, promise, fn = std::move(fn)]() mutable {
        std::exception_ptr error;
        Completion completion{runFor(promise, fn, &error), std::nullopt};
        if (error)
            failed(operation, error, false);
        complete(sequence, std::move(completion));
    });
    return future;
}


#pragma once

#include "guard/GuardLogEntry.h"
#include "records/ClipCategoryCounts.h"
#include "records/ClipRecord.h"
#include "records/NewClip.h"
#include "records/SnippetRecord.h"
#include "records/SourceAppCount.h"
#include "records/StoreWriteFailure.h"

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

class ClipDatabase;
class ClipStorePrivate;
class RecentClipsObservation;

// The one way into the history: every clip, excluded-app, guard-log and snippet
// operation as an asynchronous call, so no window ever waits for the disk, and capture
// stores through the same calls.
//
// Writes run one at a time, in call order, on the store's own writer thread; reads run
// on a small pool of their own, each after the writes called before it, so a read sees
// what the caller wrote first. Each call answers a QFuture that is finished on the
// store's thread (the thread that created it, which must run an event loop), in call
// order: continuations see results and errors in the order the calls were made (a
// blocking result() works too, but a window never waits). A failed call's
// future holds the operation's exception (DatabaseError for the database, the image
// store's errors for loadImage; describeStoreFailure names them); a failed write is
// also logged at the error level.
//
// A caller on a thread of its own that waits for each outcome (capture) uses the calls
// marked "waited": they take their turn among all the others in the same order, but
// answer through a std::future that gets its outcome on the writer (or a read thread)
// as soon as the call has run, so waiting for it never needs the store's thread, not
// even while that thread waits for the caller at quit. A read called after a waited
// write does not wait for it (no window depends on capture's writes; they learn of a
// new clip once it is committed), so storing a large copy holds up no window. The
// deletions (deleteClip, clearAll, deleteUsedSince, deleteOlder, deleteFromSource,
// purgeExpired) do not wait for capture's writes either: a waited write under way when
// one is called is rolled back and runs again after it. A waited write dropped at quit
// (drain with a deadline, or stopWrites()) answers std::future_error (broken_promise);
// one rolled back there answers DatabaseError (SQLITE_INTERRUPT). Their failures are
// the caller's to log.
//
// A large text is listed once its row is committed and indexed for the search after it
// (ClipRecord::awaitingIndex until then), newest first, in writes of its own that give
// way to every other write and run again after it. The store's end or a quit gives an
// indexing up in silence; the next start indexes what still waits. Waited calls, committedExcludedApps(), the image files and
// stopWrites() may be called from any thread; every other call from the store's own
// thread only.
//
// The database, its repositories and its threads are the store's own (ClipStore_p.h):
// nothing above it reaches them.
class ClipStore final : public QObject
{
    Q_OBJECT

public:
    explicit ClipStore(ClipDatabase &database, QObject *parent = nullptr);
    // Drains first: every queued write is stored or logged as failed.
    ~ClipStore() override;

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

    // Clips: reads. The listed records (recentClips, observeRecent) hold a long text only
    // as its head (ClipRecord::textIsPartial); record(id) holds it whole.
    QFuture<QList<ClipRecord>> recentClips(qint64 limit, qint64 offset = 0);
    QFuture<std::optional<ClipRecord>> record(qint64 id);
    QFuture<qint64> count();
    QFuture<ClipCategoryCounts> categoryCounts();
    QFuture<QList<SourceAppCount>> countsBySourceApp();
    QFuture<qint64> imageStorageBytes();
    // The decrypted bytes of a record's image file.
    QFuture<QByteArray> loadImage(const QString &relativePath);
    // The panel's search (ClipSearch): up to `limit` matching clips after `offset`.
    QFuture<QList<ClipRecord>> search(const QString &query, qint64 limit, qint64 offset);
    // The newest `limit` clips as they change; see RecentClipsObservation. Delivered on
    // this thread, bursts coalesced. Called on the store's own thread, the watchers of
    // the same list share its fetches.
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

    // Waited calls (see above), as their namesakes.
    std::future<ClipRecord> insertWaited(const NewClip &clip, const QDateTime &time, bool deduplicate);
    std::future<qint64> trimHistoryWaited(qint64 keep);
    std::future<qint64> enforceImageLimitWaited(qint64 limitBytes);
    std::future<qint64> purgeExpiredWaited(const QDateTime &now);
    std::future<void> recordGuardEntriesWaited(const QList<GuardLogEntry> &entries);
    std::future<void> resetExcludedAppsWaited(const QStringList &bundleIDs);
    // Writes `bundleIDs` and the seeded flag the first time only; true when it did.
    std::future<bool> seedExcludedAppsWaited(const QStringList &bundleIDs);
    // A read that deletes the sealed image files no clip refers to and that are older
    // than `grace` at `now` (a crash between sealing a file and inserting its row leaves
    // one); answers how many. The files are listed before the clips are read, so a file
    // whose row commits in between is among the referenced ones.
    std::future<qint64> removeOrphanImagesWaited(const QDateTime &now, std::chrono::seconds grace);

    // The excluded applications as committed now, read on the calling thread (any)
    // outside the call order, as capture's reading thread needs them: a change is read
    // while the stores before it still wait for the writer.
    QStringList committedExcludedApps() const;

    // The image files, on the calling thread (any), outside the call order: sealing a
    // large picture holds up no other call. sealImage answers the relative path to store
    // in a clip; it and unsealImage throw the image store's errors; deleteImage never
    // fails.
    QString sealImage(const QByteArray &image) const;
    QByteArray unsealImage(const QString &relativePath) const;
    void deleteImage(const QString &relativePath) const;

    // For quitting: waits until every call made so far has run, finishes their futures
    // in order, and answers the writes among them that failed (each also logged). The
    // continuations of those futures are queued as usual. Blocks the calling thread.
    QList<StoreWriteFailure> drain();
    // For quitting within a bound: the same, but reads are dropped at once (they fail
    // with SQLITE_INTERRUPT, unlogged), and the writes that have not begun by `deadline`
    // never run: they are logged as not stored and their futures end cancelled. A write
    // running at the deadline is rolled back and logged as not stored; no write
    // transaction is begun after it. Deletions are the exception: they are short, and
    // every one called still runs, so no clip the user deleted comes back.
    QList<StoreWriteFailure> drain(QDeadlineTimer deadline);
    // For a quit past its bound, from any thread (capture's own wait at quit): what
    // drain(deadline) does once the deadline has passed, at once and without waiting.
    void stopWrites();

    // Any other work as a write or a read of this store, in the same order as the calls
    // above: `fn()` runs on the writer or a read thread; `operation` names it in logs and
    // failures. Nothing above the store reaches its engine, so this orders work and no
    // more (tests hold the writer with it, as a busy disk would).
    template <typename Fn>
    auto write(const char *operation, Fn fn) -> QFuture<std::invoke_result_t<Fn &>>;
    template <typename Fn>
    auto read(const char *operation, Fn fn) -> QFuture<std::invoke_result_t<Fn &>>;
    // The same as a waited write (see above), from any thread: tests run their own work
    // there from a thread that waits for it, as capture does.
    std::future<void> writeWaited(std::function<void()> fn);

private:
    friend class ClipStorePrivate;

    // A call that has run: how to finish its future (on the store's thread, in call
    // order), and its error, if any.
    struct Ran
    {
        std::function<void()> finish;
        std::exception_ptr error;
    };
    template <typename T, typename Fn>
    static Ran run(const std::shared_ptr<QPromise<T>> &promise, Fn &fn);
    // A deletion the user (or a rule) asked for: a write that goes ahead of capture's
    // writes not yet committed and that no quit drops.
    enum class Call { read, write, deletion };
    template <typename Fn>
    auto call(Call kind, const char *operation, Fn fn) -> QFuture<std::invoke_result_t<Fn &>>;
    void post(Call kind, const char *operation, std::function<Ran()> job);

    std::unique_ptr<ClipStorePrivate> d;
};

template <typename T, typename Fn>
ClipStore::Ran ClipStore::run(const std::shared_ptr<QPromise<T>> &promise, Fn &fn)
{
    // The outcome is given at once, so even a blocking result() on the store's thread
    // returns; only the finishing (which runs the continuations) waits for its turn.
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>)
            fn();
        else
            promise->addResult(fn());
    } catch (...) {
        error = std::current_exception();
        promise->setException(error);
    }
    return {[promise] { promise->finish(); }, error};
}

template <typename Fn>
auto ClipStore::call(Call kind, const char *operation, Fn fn) -> QFuture<std::invoke_result_t<Fn &>>
{
    using T = std::invoke_result_t<Fn &>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    post(kind, operation, [promise, fn = std::move(fn)]() mutable { return run(promise, fn); });
    return future;
}

template <typename Fn>
auto ClipStore::write(const char *operation, Fn fn) -> QFuture<std::invoke_result_t<Fn &>>
{
    return call(Call::write, operation, std::move(fn));
}

template <typename Fn>
auto ClipStore::read(const char *operation, Fn fn) -> QFuture<std::invoke_result_t<Fn &>>
{
    return call(Call::read, operation, std::move(fn));
}

/*
 * Turns store calls into jobs for a write queue and a small pool of readers, and finishes them on
 * the store's thread in the order they were called. post() numbers each call; postRead() and
 * postWrite() share a gate, under m_gateMutex, that lets a read see the writes called before it
 * and none called after. complete() collects results and deliverCompleted() hands them out by
 * number. Erasing and indexing follow in lanes that reads do not wait for. At quit drain() waits
 * for the work, and stopWrites() drops what exceeds the deadline.
 */
#include "store/ClipStore.h"

#include "ClipStore_p.h"
#include "SharedRecentClips_p.h"
#include "concurrency/ThreadHandOff.h"
#include "records/DatabaseError.h"
#include "search/ClipSearch.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/EncryptedImageStore.h"
#include "storage/ExcludedAppRepository.h"
#include "storage/GuardLogRepository.h"
#include "storage/ImageCipherError.h"
#include "storage/ImageStoreError.h"
#include "storage/SnippetRepository.h"
#include "store/RecentClipsObservation.h"
#include "store/StoreFailureDescription.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QThread>

#include <system_error>

#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(lcStore, "app.quorvane.Quorvane.Kit.clip-store")

// Two readers stay free for the observations and for synchronous reads.
constexpr int readThreadCount = 2;

// Gives any exception the one shape failures are reported in. The order of the handlers matters:
// std::system_error is a std::exception, so it must be caught first to become SQLITE_IOERR instead
// of SQLITE_ERROR.
DatabaseError asDatabaseError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError &databaseError) {
        return databaseError;
    } catch (const std::system_error &systemError) {
        return DatabaseError{SQLITE_IOERR, QString::fromLocal8Bit(systemError.what()), {}};
    } catch (const std::exception &other) {
        return DatabaseError{SQLITE_ERROR, QString::fromLocal8Bit(other.what()), {}};
    } catch (...) {
        return DatabaseError{SQLITE_ERROR, QStringLiteral("unknown error"), {}};
    }
}

// Any std::system_error counts as an image failure here, whatever raised it, so a read that ends
// in one is not logged.
bool isImageFileFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ImageStoreError &) {
        return true;
    } catch (const ImageCipherError &) {
        return true;
    } catch (const std::system_error &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// The database keeps both dispatchers set here, and they point into this object: the destructor
// has to take them back before the members go.
ClipStorePrivate::ClipStorePrivate(ClipStore &store, ClipDatabase &database)
    : database(database),
      sharedRecent(new SharedRecentClips(&store)),
      m_store(store),
      m_writes(std::make_unique<WriteQueue>())
{
    m_readThreads.setMaxThreadCount(readThreadCount);
    // An owed checkpoint is retried on the writer, where it never stalls this thread.
    database.deletionCheckpoint().setRetryDispatcher(
        [writes = m_writes.get()](std::function<void()> attempt) { writes->post(std::move(attempt)); });
    // A deletion commits in one short write; erasing what it deleted may take long (a
    // large text leaves both full-text indexes word by word) and comes after, giving way.
    database.setErasingDispatcher([this](std::function<void()> erase) { postErasing(std::move(erase)); });
}

// The retry dispatcher goes first, so that no new attempt reaches the queue. The erasing
// dispatcher stays until the drain is over, because deletions still queued may hand over their
// erasing while they run.
ClipStorePrivate::~ClipStorePrivate()
{
    database.deletionCheckpoint().setRetryDispatcher({});
    // The texts still waiting are indexed at the next start.
    m_writes->stopBackground();
    drain();
    database.setErasingDispatcher({});
}

ClipStore::ClipStore(ClipDatabase &database, QObject *parent)
    : QObject(parent), d(std::make_unique<ClipStorePrivate>(*this, database))
{
    // A deletion a quit or a crash kept from erasing its rows is finished before
    // anything is read.
    write("eraseCleared", [&database] { return ClipRepository(database).eraseCleared(); });
    // Texts a quit or a crash left waiting for their index.
    d->indexWaiting();
}

ClipStore::~ClipStore() = default;

// Decides what a failed call leaves behind: a write gives a StoreWriteFailure and a critical line
// in the log, a read gives no failure and at most a warning.
std::optional<StoreWriteFailure> ClipStorePrivate::failed(const char *operation, std::exception_ptr error, bool isWrite)
{
    const DatabaseError databaseError = asDatabaseError(error);
    // Stopped by drain() at quit.
    if (databaseError.primaryCode() == SQLITE_INTERRUPT) {
        // A read stopped by the quit has nobody waiting for it and passes without a line; a
        // stopped write is lost data and is reported.
        if (!isWrite)
            return std::nullopt;
        qCCritical(lcStore, "%s not stored: the program quit first", operation);
        return StoreWriteFailure{QString::fromLatin1(operation), databaseError};
    }
    // An image file that is missing or does not decrypt is its reader's to show (a
    // placeholder, tried again at the next look); a damaged file is not worth a line each time.
    if (!isWrite && isImageFileFailure(error))
        return std::nullopt;
    // The description made from the original exception is preferred, as the conversion above keeps
    // little more than its text.
    const QString described = describeStoreFailure(error).value_or(databaseError.description());
    if (!isWrite) {
        qCWarning(lcStore, "%s failed: %s", operation, qPrintable(described));
        return std::nullopt;
    }
    qCCritical(lcStore, "%s failed: %s", operation, qPrintable(described));
    return StoreWriteFailure{QString::fromLatin1(operation), databaseError};
}

void ClipStore::post(Call kind, const char *operation, std::function<Ran()> job)
{
    d->post(kind, operation, std::move(job));
}

std::future<void> ClipStore::writeWaited(std::function<void()> fn)
{
    return d->writeWaited(std::move(fn));
}

// Numbers the call and wraps the job so that it always ends in complete(). A number that never
// completed would hold back every later result, since results are handed out without gaps.
void ClipStorePrivate::post(ClipStore::Call kind, const char *operation, std::function<ClipStore::Ran()> job)
{
    const quint64 sequence = m_nextSequence++;
    const bool isWrite = kind != ClipStore::Call::read;
    auto call = [this, isWrite, operation, sequence, job = std::move(job)] {
        // Runs on a worker thread. The job catches its outcome in `ran`; its finish function is
        // only stored here and called later by deliverCompleted().
        const ClipStore::Ran ran = job();
        Completion completion{ran.finish, std::nullopt};
        if (ran.error)
            completion.failure = failed(operation, ran.error, isWrite);
        complete(sequence, std::move(completion));
    };
    if (!isWrite) {
        postRead(std::move(call));
        return;
    }
    // A deletion has no InterruptScope and no discard handler, unlike the writes below.
    if (kind == ClipStore::Call::deletion) {
        // Never interrupted: it is one short statement, and it must stand.
        postWrite(WriteQueue::Lane::first, [call = std::move(call)] {
            call();
            return true;
        });
        return;
    }
    // Returning true tells the queue that the job is done. An interrupted write is done as well:
    // its error travels in `ran` and is not tried again.
    postWrite(
        WriteQueue::Lane::inOrder,
        [this, call = std::move(call)] {
            // Stopped at its next step by a quit past its bound.
            const DatabasePool::InterruptScope interruptible(m_writes->yieldRequested());
            call();
            return true;
        },
        [this, sequence] {
            // Read by stopWrites() for its log line. The empty completion fills the gap in the
            // numbering: if call 6 is dropped without one, call 7 could never finish.
            ++m_droppedAtQuit;
            // Its future ends cancelled; those after it still finish in order.
            complete(sequence, Completion{[] {}, std::nullopt});
        });
}

// Puts a write behind the reads called before it and, if it is gating, ahead of the reads called
// after it. Erasing and indexing do not gate, so a read never waits for a long pass of either.
void ClipStorePrivate::postWrite(WriteQueue::Lane lane, std::function<bool()> job, std::function<void()> discarded)
{
    // Counted and queued under one lock: the writer runs the writes in the order they
    // were counted, whichever thread called.
    std::lock_guard lock(m_gateMutex);
    // Reads are numbered from 0, so this count is also the number the next read will get. With
    // three reads called it is 3, and the write waits for reads 0, 1 and 2.
    const quint64 readsBefore = m_readsCalled;
    const bool gating = lane != WriteQueue::Lane::yielding && lane != WriteQueue::Lane::background;
    // Gating writes are numbered from 1, which leaves 0 to mean that no read waits for this one.
    const quint64 number = gating ? ++m_gatingCalled : 0;
    if (number)
        m_gatingUnfinished.insert(number);
    m_writes->post(
        lane,
        [this, readsBefore, number, job = std::move(job)] {
            {
                // A read called earlier must not see this write: wait until none of them
                // is unfinished (reads called later may finish first, as they need not
                // wait for a write that does not gate them).
                std::unique_lock lock(m_gateMutex);
                // The set is ordered, so its smallest member decides. With readsBefore 3, {1, 4}
                // keeps the write waiting and {4} lets it go.
                m_readFinished.wait(lock, [&] { return m_readsUnfinished.empty() || *m_readsUnfinished.begin() >= readsBefore; });
            }
            // The gate must be unlocked by now, because a job may queue more work: an insert calls
            // indexWaiting(), which takes the same mutex in postWrite(). A job that returns false
            // is not finished and stays with the queue.
            if (!job())
                return false;
            if (number)
                gatingWriteFinished(number);
            return true;
        },
        [this, number, discarded = std::move(discarded)] {
            // The handler runs before the gate opens, so the dropped call is completed before the
            // reads behind it start.
            if (discarded)
                discarded();
            // A dropped write counts as done: the reads that waited for it start (a waited
            // one gets its answer).
            if (number)
                gatingWriteFinished(number);
        });
}

// Queues the erasing of deleted rows in the yielding lane. m_erasingQueued is true while such a
// job waits, and it is what keeps a second one out.
void ClipStorePrivate::postErasing(std::function<void()> erase)
{
    // One erasing waiting is enough: it erases every deletion committed before it runs.
    if (m_erasingQueued.exchange(true))
        return;
    postWrite(WriteQueue::Lane::yielding, [this, erase = std::move(erase)] {
        // Cleared before the work starts: a deletion that commits during the erasing may be missed
        // by it and must be able to queue another.
        m_erasingQueued = false;
        try {
            // Lets the queue interrupt the erasing when another write wants the writer; the
            // interruption arrives as an exception below.
            const DatabasePool::InterruptScope interruptible(m_writes->yieldRequested());
            erase();
        } catch (...) {
            if (gaveWay()) {
                // False leaves the job in the queue to run again, so the flag has to say once more
                // that one is waiting.
                m_erasingQueued = true;
                return false;
            }
            // The deletion stands; the rows are erased by the next deletion or start.
            qCWarning(lcStore, "deleted clips not erased yet, erased at the next start: %s",
                      qPrintable(asDatabaseError(std::current_exception()).description()));
        }
        return true;
    });
}

// Indexes waiting texts one row per job. Each job queues the next while rows remain, which lets
// other writes in between. Once stopWrites() has set m_stopped nothing more is queued.
void ClipStorePrivate::indexWaiting()
{
    // One indexing waiting is enough: it takes the newest waiting row when it runs.
    if (m_stopped.load() || m_indexingQueued.exchange(true))
        return;
    postWrite(WriteQueue::Lane::background, [this] {
        // Cleared first, so that a text inserted while this job runs can queue the next one, and
        // so that the call at the end of this job is not turned away.
        m_indexingQueued = false;
        bool more = false;
        try {
            const DatabasePool::InterruptScope interruptible(m_writes->yieldRequested());
            // True when more rows wait after this one.
            more = ClipRepository(database).indexNextWaiting();
        } catch (...) {
            if (m_writes->yieldRequested().load()) {
                // Gave way to another write, or stopped: rolled back, the row still waits.
                m_indexingQueued = true;
                // The job stays queued and takes the row again later.
                return false;
            }
            qCWarning(lcStore, "a clip not searchable yet, indexed at the next start: %s",
                      qPrintable(asDatabaseError(std::current_exception()).description()));
            // Done in spite of the failure: the chain ends here, since the same row could fail
            // again at once and keep the writer busy. A later insert that awaits its index starts
            // it anew.
            return true;
        }
        if (more)
            indexWaiting();
        return true;
    });
}

// Registers the read, so that later writes wait for it, and starts it at once or parks it behind
// the gating writes already called.
void ClipStorePrivate::postRead(std::function<void()> job)
{
    {
        std::lock_guard lock(m_gateMutex);
        const quint64 index = m_readsCalled++;
        m_readsUnfinished.insert(index);
        // The number is taken out only after the job has run, and the writer is then woken to test
        // its condition again. Without the notification a write waiting in postWrite() would sleep
        // on.
        job = [this, index, job = std::move(job)] {
            job();
            {
                std::lock_guard lock(m_gateMutex);
                m_readsUnfinished.erase(index);
            }
            m_readFinished.notify_all();
        };
        if (!m_gatingUnfinished.empty() && *m_gatingUnfinished.begin() <= m_gatingCalled) {
            // Parked under the count of gating writes at this moment. With 7 called and 6 and 7
            // unfinished, the read waits for both, but not for an 8 called later.
            m_waitingReads.emplace_back(m_gatingCalled, std::move(job));
            return;
        }
    }
    startRead(std::move(job));
}

void ClipStorePrivate::startRead(std::function<void()> job)
{
    startInPool(m_readThreads, std::move(job));
}

// Opens the gate for reads whose writes are all done. Counts are appended under the lock and never
// fall, so the front read has the lowest and the loop may stop at the first that must wait. With
// write 8 unfinished, a read parked at 7 starts and one parked at 9 stays.
void ClipStorePrivate::gatingWriteFinished(quint64 number)
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(m_gateMutex);
        m_gatingUnfinished.erase(number);
        // A read waits for the gating writes numbered up to the count at its call.
        while (!m_waitingReads.empty()
               && (m_gatingUnfinished.empty() || *m_gatingUnfinished.begin() > m_waitingReads.front().first)) {
            ready.push_back(std::move(m_waitingReads.front().second));
            m_waitingReads.pop_front();
        }
    }
    // Started after the lock is released, since each read takes the same mutex when it ends.
    for (std::function<void()> &job : ready)
        startRead(std::move(job));
}

// Called on whichever thread ran or dropped the job. Only the call that is next in line posts a
// delivery, and one posted delivery is enough. If 5 is next and 6 completes first, 6 is just kept;
// when 5 completes, a single delivery finishes both.
void ClipStorePrivate::complete(quint64 sequence, Completion completion)
{
    std::lock_guard lock(m_completedMutex);
    m_completed.emplace(sequence, std::move(completion));
    if (sequence != m_nextToFinish || m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    postToThreadOf(&m_store, [this] { deliverCompleted(); });
}

// Finishes the unbroken run of completed calls from m_nextToFinish on. The returned failures
// matter to drain(); a delivery posted by complete() ignores them, failed() having logged them
// already.
QList<StoreWriteFailure> ClipStorePrivate::deliverCompleted()
{
    std::vector<Completion> due;
    {
        std::lock_guard lock(m_completedMutex);
        // Reset under the same lock that takes the results out, so a call completing just
        // afterwards posts a new delivery and is not left lying.
        m_deliveryPosted = false;
        // Stops at the first gap: with 5, 6 and 8 completed it takes 5 and 6, and 8 stays until 7
        // is there.
        for (auto it = m_completed.begin(); it != m_completed.end() && it->first == m_nextToFinish;
             it = m_completed.erase(it), ++m_nextToFinish)
            due.push_back(std::move(it->second));
    }
    QList<StoreWriteFailure> failures;
    for (Completion &completion : due) {
        // Called without the lock, so workers can go on completing calls meanwhile.
        completion.finish();
        if (completion.failure)
            failures.append(*completion.failure);
    }
    return failures;
}

// Waits without a bound and then finishes the calls on the calling thread, without needing an
// event loop. Failures already handed out by an earlier delivery are not in the list.
QList<StoreWriteFailure> ClipStorePrivate::drain()
{
    // Writes come first, as their end is what starts the parked reads; waiting for the pool first
    // could miss those.
    m_writes->waitUntilIdle();
    // The writes are done, so every read waiting for them has been started.
    waitForPool(m_readThreads);
    return deliverCompleted();
}

// The form for a quit: gives the writes until the deadline, then drops the waiting ones, and ends
// in the plain drain() either way.
QList<StoreWriteFailure> ClipStorePrivate::drain(QDeadlineTimer deadline)
{
    // Nobody is left to see a read: those queued fail at once, those running stop.
    database.pool().stopReads();
    m_writes->stopBackground();
    // Forever is tested first, because its remaining time is the largest duration and adding that
    // to the present would overflow.
    if (!deadline.isForever()
        && !m_writes->waitUntilIdle(std::chrono::steady_clock::now() + deadline.remainingTimeAsDuration()))
        stopWrites();
    // Reads that waited for a dropped write never start; the rest end at once.
    return drain();
}

void ClipStorePrivate::stopWrites()
{
    // Set before anything is discarded, so that an insert still running cannot queue new indexing.
    m_stopped = true;
    m_writes->stopBackground();
    // The write under way is rolled back, and none begun later runs, unless it is a
    // deletion: those still run, each one short.
    m_writes->interruptFromNowOn();
    // Starts the count for the discarding that follows; the handlers in post() add one for each
    // write they drop.
    m_droppedAtQuit = 0;
    m_writes->discardWaiting();
    if (const qsizetype dropped = m_droppedAtQuit.exchange(0))
        qCCritical(lcStore, "writes not stored: %lld (the program quit first)", qlonglong(dropped));
}

QList<StoreWriteFailure> ClipStore::drain()
{
    return d->drain();
}

QList<StoreWriteFailure> ClipStore::drain(QDeadlineTimer deadline)
{
    return d->drain(deadline);
}

void ClipStore::stopWrites()
{
    d->stopWrites();
}

// Clips

QFuture<ClipRecord> ClipStore::insert(const NewClip &clip, const QDateTime &time, bool deduplicate)
{
    // Captures the private object and not just the database, as the job goes on to indexWaiting().
    // The arguments are copied: the job runs after this call has returned.
    return write("insert", [d = d.get(), clip, time, deduplicate] {
        const ClipRecord record = ClipRepository(d->database).insert(clip, time, deduplicate);
        // The record is stored and returned before its text is searchable; the index follows in
        // the background lane.
        if (record.awaitingIndex)
            d->indexWaiting();
        return record;
    });
}

QFuture<void> ClipStore::setPinned(qint64 id, bool pinned)
{
    return write("setPinned", [&database = d->database, id, pinned] { ClipRepository(database).setPinned(id, pinned); });
}

QFuture<void> ClipStore::markUsed(qint64 id, const QDateTime &time)
{
    return write("markUsed", [&database = d->database, id, time] { ClipRepository(database).markUsed(id, time); });
}

QFuture<bool> ClipStore::extendExpiry(qint64 id, const QDateTime &time)
{
    return write("extendExpiry", [&database = d->database, id, time] { return ClipRepository(database).extendExpiry(id, time); });
}

QFuture<bool> ClipStore::deleteClip(qint64 id)
{
    // Only this deletion's short statement runs in the job; the rows it clears are erased
    // afterwards through the dispatcher set in the constructor.
    return call(Call::deletion, "deleteClip", [&database = d->database, id] { return ClipRepository(database).deleteClip(id); });
}

QFuture<qint64> ClipStore::clearAll(bool keepPinned)
{
    return call(Call::deletion, "clearAll", [&database = d->database, keepPinned] { return ClipRepository(database).clearAll(keepPinned); });
}

QFuture<qint64> ClipStore::deleteUsedSince(const QDateTime &time, bool keepPinned)
{
    return call(Call::deletion, "deleteUsedSince",
                 [&database = d->database, time, keepPinned] { return ClipRepository(database).deleteUsedSince(time, keepPinned); });
}

QFuture<qint64> ClipStore::deleteOlder(const QDateTime &cutoff, bool keepPinned)
{
    return call(Call::deletion, "deleteOlder",
                 [&database = d->database, cutoff, keepPinned] { return ClipRepository(database).deleteOlder(cutoff, keepPinned); });
}

QFuture<qint64> ClipStore::deleteFromSource(const QString &bundleID, bool keepPinned)
{
    return call(Call::deletion, "deleteFromSource", [&database = d->database, bundleID, keepPinned] {
        return ClipRepository(database).deleteFromSource(bundleID, keepPinned);
    });
}

QFuture<qint64> ClipStore::purgeExpired(const QDateTime &now)
{
    return call(Call::deletion, "purgeExpired", [&database = d->database, now] { return ClipRepository(database).purgeExpired(now); });
}

QFuture<qint64> ClipStore::trimHistory(qint64 keep)
{
    // An ordinary write, unlike the deletions above: a quit may interrupt it or drop it from the
    // queue.
    return write("trimHistory", [&database = d->database, keep] { return ClipRepository(database).trimHistory(keep); });
}

QFuture<qint64> ClipStore::enforceImageLimit(qint64 limitBytes)
{
    return write("enforceImageLimit",
                 [&database = d->database, limitBytes] { return ClipRepository(database).enforceImageLimit(limitBytes); });
}

QFuture<QList<ClipRecord>> ClipStore::recentClips(qint64 limit, qint64 offset)
{
    // Sees every insert, pin and deletion called before it, even those not yet run at the time of
    // the call, because postRead() parks it behind them.
    return read("recentClips", [&database = d->database, limit, offset] { return ClipRepository(database).recentClips(limit, offset); });
}

QFuture<std::optional<ClipRecord>> ClipStore::record(qint64 id)
{
    return read("record", [&database = d->database, id] { return ClipRepository(database).record(id); });
}

QFuture<qint64> ClipStore::count()
{
    return read("count", [&database = d->database] { return ClipRepository(database).count(); });
}

QFuture<ClipCategoryCounts> ClipStore::categoryCounts()
{
    return read("categoryCounts", [&database = d->database] { return ClipRepository(database).categoryCounts(); });
}

QFuture<QList<SourceAppCount>> ClipStore::countsBySourceApp()
{
    return read("countsBySourceApp", [&database = d->database] { return ClipRepository(database).countsBySourceApp(); });
}

QFuture<qint64> ClipStore::imageStorageBytes()
{
    return read("imageStorageBytes", [&database = d->database] { return ClipRepository(database).imageStorageBytes(); });
}

QFuture<QByteArray> ClipStore::loadImage(const QString &relativePath)
{
    // Takes the image store along instead of the database, so the job needs only the files. A file
    // that is missing or does not decrypt fails the call without a log line.
    return read("loadImage", [images = d->database.imageStore(), relativePath] { return images.load(relativePath); });
}

QFuture<QList<ClipRecord>> ClipStore::search(const QString &query, qint64 limit, qint64 offset)
{
    return read("search", [&database = d->database, query, limit, offset] {
        return ClipSearch(database).search(query, limit, offset);
    });
}

std::unique_ptr<RecentClipsObservation> ClipStore::observeRecent(qint64 limit) const
{
    // The shared observation is used from the store's own thread only; a caller on another thread
    // gets one of its own.
    if (QThread::currentThread() == thread())
        return d->sharedRecent->observe(ClipRepository(d->database), limit);
    return RecentClipsObservation::start(ClipRepository(d->database), limit);
}

// Excluded applications

QFuture<QStringList> ClipStore::excludedApps()
{
    return read("excludedApps", [&database = d->database] { return ExcludedAppRepository(database).list(); });
}

QFuture<void> ClipStore::addExcludedApp(const QString &bundleID)
{
    return write("addExcludedApp", [&database = d->database, bundleID] { ExcludedAppRepository(database).add(bundleID); });
}

QFuture<void> ClipStore::removeExcludedApp(const QString &bundleID)
{
    return write("removeExcludedApp", [&database = d->database, bundleID] { ExcludedAppRepository(database).remove(bundleID); });
}

QFuture<void> ClipStore::resetExcludedApps(const QStringList &bundleIDs)
{
    return write("resetExcludedApps",
                 [&database = d->database, bundleIDs] { ExcludedAppRepository(database).resetToDefaults(bundleIDs); });
}

// Guard log

QFuture<void> ClipStore::recordGuardEntries(const QList<GuardLogEntry> &entries)
{
    return write("recordGuardEntries", [&database = d->database, entries] { GuardLogRepository(database).record(entries); });
}

QFuture<QList<GuardLogEntry>> ClipStore::recentGuardEntries(qint64 limit)
{
    return read("recentGuardEntries", [&database = d->database, limit] { return GuardLogRepository(database).recent(limit); });
}

QFuture<qint64> ClipStore::guardLogCount()
{
    return read("guardLogCount", [&database = d->database] { return GuardLogRepository(database).count(); });
}

QFuture<qint64> ClipStore::guardLogCountSince(const QDateTime &date)
{
    return read("guardLogCountSince", [&database = d->database, date] { return GuardLogRepository(database).countSince(date); });
}

QFuture<void> ClipStore::clearGuardLog()
{
    return write("clearGuardLog", [&database = d->database] { GuardLogRepository(database).clear(); });
}

// Snippets

QFuture<SnippetRecord> ClipStore::insertSnippet(const QString &title, const QString &body,
                                                const std::optional<QString> &groupName, const QDateTime &createdAt)
{
    return write("insertSnippet", [&database = d->database, title, body, groupName, createdAt] {
        return SnippetRepository(database).insert(title, body, groupName, createdAt);
    });
}

QFuture<QList<SnippetRecord>> ClipStore::snippets()
{
    return read("snippets", [&database = d->database] { return SnippetRepository(database).all(); });
}

QFuture<std::optional<SnippetRecord>> ClipStore::snippet(qint64 id)
{
    return read("snippet", [&database = d->database, id] { return SnippetRepository(database).fetch(id); });
}

QFuture<bool> ClipStore::updateSnippet(qint64 id, const QString &title, const QString &body,
                                       const std::optional<QString> &groupName)
{
    return write("updateSnippet", [&database = d->database, id, title, body, groupName] {
        return SnippetRepository(database).update(id, title, body, groupName);
    });
}

QFuture<bool> ClipStore::deleteSnippet(qint64 id)
{
    return write("deleteSnippet", [&database = d->database, id] { return SnippetRepository(database).deleteSnippet(id); });
}

QFuture<qint64> ClipStore::snippetCount()
{
    return read("snippetCount", [&database = d->database] { return SnippetRepository(database).count(); });
}

// Waited calls

std::future<ClipRecord> ClipStore::insertWaited(const NewClip &clip, const QDateTime &time, bool deduplicate)
{
    // Worked out here, on the caller's thread: a pass over a large text holds no writer.
    const ClipRepository::Derived derived = ClipRepository(d->database).derive(clip, time);
    // The derived values travel with the job, so the writer only has to store them.
    return d->writeWaited([d = d.get(), clip, time, deduplicate, derived] {
        const ClipRecord record = ClipRepository(d->database).insert(clip, time, deduplicate, derived);
        if (record.awaitingIndex)
            d->indexWaiting();
        return record;
    });
}

std::future<qint64> ClipStore::trimHistoryWaited(qint64 keep)
{
    return d->writeWaited([&database = d->database, keep] { return ClipRepository(database).trimHistory(keep); });
}

std::future<qint64> ClipStore::enforceImageLimitWaited(qint64 limitBytes)
{
    return d->writeWaited(
        [&database = d->database, limitBytes] { return ClipRepository(database).enforceImageLimit(limitBytes); });
}

std::future<qint64> ClipStore::purgeExpiredWaited(const QDateTime &now)
{
    return d->writeWaited([&database = d->database, now] { return ClipRepository(database).purgeExpired(now); });
}

std::future<void> ClipStore::recordGuardEntriesWaited(const QList<GuardLogEntry> &entries)
{
    return d->writeWaited([&database = d->database, entries] { GuardLogRepository(database).record(entries); });
}


std::future<void> ClipStore::resetExcludedAppsWaited(const QStringList &bundleIDs)
{
    return d->writeWaited(
        [&database = d->database, bundleIDs] { ExcludedAppRepository(database).resetToDefaults(bundleIDs); });
}

std::future<bool> ClipStore::seedExcludedAppsWaited(const QStringList &bundleIDs)
{
    return d->writeWaited(
        [&database = d->database, bundleIDs] { return ExcludedAppRepository(database).seedDefaultsIfNeeded(bundleIDs); });
}

// Deletes image files that no clip refers to. It changes no rows, so it runs as a read and does
// not hold up the writer.
std::future<qint64> ClipStore::removeOrphanImagesWaited(const QDateTime &now, std::chrono::seconds grace)
{
    return d->readWaited([&database = d->database, now, grace] {
        const QDir folder(QDir(database.dataDirectory()).filePath(EncryptedImageStore::folderName));
        // Listed before the clips are read: a file whose row commits in between is among
        // the referenced ones.
        const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.bin")}, QDir::Files | QDir::Hidden);
        // Without files there is nothing to compare, and the query for the paths is spared.
        if (files.isEmpty())
            return qint64(0);
        const QSet<QString> referenced = ClipRepository(database).imagePaths();
        const EncryptedImageStore images = database.imageStore();
        qint64 removed = 0;
        for (const QFileInfo &file : files) {
            // Built in the same form as the stored paths, folder and file name joined by a slash;
            // in any other form every file would look unreferenced and be deleted.
            const QString relative = EncryptedImageStore::folderName + u'/' + file.fileName();
            if (referenced.contains(relative))
                continue;
            // A file sealed moments ago may still be on its way into a row.
            if (file.lastModified().secsTo(now) < grace.count())
                continue;
            images.deleteImage(relative);
            ++removed;
        }
        return removed;
    });
}

QStringList ClipStore::committedExcludedApps() const
{
    // Reads at once on the calling thread, past the queue and the gate, so an addition still
    // waiting for the writer is not in the list.
    return ExcludedAppRepository(d->database).list();
}

// Image files

QString ClipStore::sealImage(const QByteArray &image) const
{
    // Seals on the calling thread, before any row refers to the file. Until the row commits, the
    // grace period of removeOrphanImagesWaited() is what protects it.
    return d->database.imageStore().save(image);
}

QByteArray ClipStore::unsealImage(const QString &relativePath) const
{
    // Unlike loadImage() this blocks the caller while it reads and decrypts, and errors are thrown
    // directly to it.
    return d->database.imageStore().load(relativePath);
}

void ClipStore::deleteImage(const QString &relativePath) const
{
    // Removes the file at once, without waiting for queued calls; a loadImage() of the same path
    // still waiting may then find it gone.
    d->database.imageStore().deleteImage(relativePath);
}

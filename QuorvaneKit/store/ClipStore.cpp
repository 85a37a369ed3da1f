#include "store/ClipStore.h"

#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/EncryptedImageStore.h"
#include "storage/ExcludedAppRepository.h"
#include "storage/GuardLogRepository.h"
#include "store/RecentClipsObservation.h"
#include "SharedRecentClips_p.h"
#include "storage/SnippetRepository.h"
#include "store/StoreFailureDescription.h"
#include "concurrency/ThreadHandOff.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QThread>

#include <system_error>

#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(lcStore, "app.quorvane.Quorvane.Kit.clip-store")

// Two readers stay free for the observations and for synchronous reads.
constexpr int readThreadCount = 2;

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

} // namespace

ClipStore::ClipStore(ClipDatabase &database, QObject *parent)
    : QObject(parent),
      m_database(database),
      m_sharedRecent(new SharedRecentClips(this)),
      m_writes(std::make_unique<WriteQueue>())
{
    m_readThreads.setMaxThreadCount(readThreadCount);
    // An owed checkpoint is retried on the writer, where it never stalls this thread.
    m_database.deletionCheckpoint().setRetryDispatcher(
        [writes = m_writes.get()](std::function<void()> attempt) { writes->post(std::move(attempt)); });
}

ClipStore::~ClipStore()
{
    m_database.deletionCheckpoint().setRetryDispatcher({});
    drain();
}

std::optional<StoreWriteFailure> ClipStore::failed(const char *operation, std::exception_ptr error, bool isWrite)
{
    const DatabaseError databaseError = asDatabaseError(error);
    // Stopped by drain() at quit.
    if (databaseError.primaryCode() == SQLITE_INTERRUPT) {
        if (!isWrite)
            return std::nullopt;
        qCCritical(lcStore, "%s not stored: the program quit first", operation);
        return StoreWriteFailure{QString::fromLatin1(operation), databaseError};
    }
    // An image that does not decrypt says so, not as a database error.
    const QString described = describeStoreFailure(error).value_or(databaseError.description());
    if (!isWrite) {
        qCWarning(lcStore, "%s failed: %s", operation, qPrintable(described));
        return std::nullopt;
    }
    qCCritical(lcStore, "%s failed: %s", operation, qPrintable(described));
    return StoreWriteFailure{QString::fromLatin1(operation), databaseError};
}

void ClipStore::postWrite(std::function<void()> job)
{
    quint64 readsBefore;
    {
        std::lock_guard lock(m_gateMutex);
        ++m_writesCalled;
        readsBefore = m_readsCalled;
    }
    m_writes->post([this, readsBefore, job = std::move(job)] {
        {
            // A read called earlier must not see this write. Reads called later wait
            // for this write, so the count of finished reads can only reach
            // `readsBefore` through the earlier ones.
            std::unique_lock lock(m_gateMutex);
            m_readFinished.wait(lock, [&] { return m_readsDone >= readsBefore; });
        }
        job();
        writeFinished();
    });
}

void ClipStore::postRead(std::function<void()> job)
{
    job = [this, job = std::move(job)] {
        job();
        {
            std::lock_guard lock(m_gateMutex);
            ++m_readsDone;
        }
        m_readFinished.notify_all();
    };
    {
        std::lock_guard lock(m_gateMutex);
        ++m_readsCalled;
        if (m_writesDone < m_writesCalled) {
            m_waitingReads.emplace_back(m_writesCalled, std::move(job));
            return;
        }
    }
    startRead(std::move(job));
}

void ClipStore::startRead(std::function<void()> job)
{
    startInPool(m_readThreads, std::move(job));
}

void ClipStore::writeFinished()
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(m_gateMutex);
        ++m_writesDone;
        while (!m_waitingReads.empty() && m_waitingReads.front().first <= m_writesDone) {
            ready.push_back(std::move(m_waitingReads.front().second));
            m_waitingReads.pop_front();
        }
    }
    for (std::function<void()> &job : ready)
        startRead(std::move(job));
}

void ClipStore::complete(quint64 sequence, Completion completion)
{
    std::lock_guard lock(m_completedMutex);
    m_completed.emplace(sequence, std::move(completion));
    if (sequence != m_nextToFinish || m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    postToThreadOf(this, [this] { deliverCompleted(); });
}

QList<StoreWriteFailure> ClipStore::deliverCompleted()
{
    std::vector<Completion> due;
    {
        std::lock_guard lock(m_completedMutex);
        m_deliveryPosted = false;
        for (auto it = m_completed.begin(); it != m_completed.end() && it->first == m_nextToFinish;
             it = m_completed.erase(it), ++m_nextToFinish)
            due.push_back(std::move(it->second));
    }
    QList<StoreWriteFailure> failures;
    for (Completion &completion : due) {
        completion.finish();
        if (completion.failure)
            failures.append(*completion.failure);
    }
    return failures;
}

QList<StoreWriteFailure> ClipStore::drain()
{
    m_writes->waitUntilIdle();
    // The writes are done, so every read waiting for them has been started.
    waitForPool(m_readThreads);
    return deliverCompleted();
}

QList<StoreWriteFailure> ClipStore::drain(QDeadlineTimer deadline)
{
    // Nobody is left to see a read: those queued fail at once, those running stop.
    m_database.pool().stopReads();
    if (!deadline.isForever()
        && !m_writes->waitUntilIdle(std::chrono::steady_clock::now() + deadline.remainingTimeAsDuration())) {
        if (const std::size_t dropped = m_writes->discardWaiting())
            qCCritical(lcStore, "writes not stored: %zu (the program quit first)", dropped);
        // The write under way is rolled back.
        m_database.pool().stopWrites();
    }
    // Reads that waited for a dropped write never start; the rest end at once.
    return drain();
}

// Clips

QFuture<ClipRecord> ClipStore::insert(const NewClip &clip, const QDateTime &time, bool deduplicate)
{
    return write("insert", [this, clip, time, deduplicate] {
        return ClipRepository(m_database).insert(clip, time, deduplicate);
    });
}

QFuture<void> ClipStore::setPinned(qint64 id, bool pinned)
{
    return write("setPinned", [this, id, pinned] { ClipRepository(m_database).setPinned(id, pinned); });
}

QFuture<void> ClipStore::markUsed(qint64 id, const QDateTime &time)
{
    return write("markUsed", [this, id, time] { ClipRepository(m_database).markUsed(id, time); });
}

QFuture<bool> ClipStore::extendExpiry(qint64 id, const QDateTime &time)
{
    return write("extendExpiry", [this, id, time] { return ClipRepository(m_database).extendExpiry(id, time); });
}

QFuture<bool> ClipStore::deleteClip(qint64 id)
{
    return write("deleteClip", [this, id] { return ClipRepository(m_database).deleteClip(id); });
}

QFuture<qint64> ClipStore::clearAll(bool keepPinned)
{
    return write("clearAll", [this, keepPinned] { return ClipRepository(m_database).clearAll(keepPinned); });
}

QFuture<qint64> ClipStore::deleteUsedSince(const QDateTime &time, bool keepPinned)
{
    return write("deleteUsedSince",
                 [this, time, keepPinned] { return ClipRepository(m_database).deleteUsedSince(time, keepPinned); });
}

QFuture<qint64> ClipStore::deleteOlder(const QDateTime &cutoff, bool keepPinned)
{
    return write("deleteOlder",
                 [this, cutoff, keepPinned] { return ClipRepository(m_database).deleteOlder(cutoff, keepPinned); });
}

QFuture<qint64> ClipStore::deleteFromSource(const QString &bundleID, bool keepPinned)
{
    return write("deleteFromSource", [this, bundleID, keepPinned] {
        return ClipRepository(m_database).deleteFromSource(bundleID, keepPinned);
    });
}

QFuture<qint64> ClipStore::purgeExpired(const QDateTime &now)
{
    return write("purgeExpired", [this, now] { return ClipRepository(m_database).purgeExpired(now); });
}

QFuture<qint64> ClipStore::trimHistory(qint64 keep)
{
    return write("trimHistory", [this, keep] { return ClipRepository(m_database).trimHistory(keep); });
}

QFuture<qint64> ClipStore::enforceImageLimit(qint64 limitBytes)
{
    return write("enforceImageLimit",
                 [this, limitBytes] { return ClipRepository(m_database).enforceImageLimit(limitBytes); });
}

QFuture<QList<ClipRecord>> ClipStore::recentClips(qint64 limit, qint64 offset)
{
    return read("recentClips", [this, limit, offset] { return ClipRepository(m_database).recentClips(limit, offset); });
}

QFuture<std::optional<ClipRecord>> ClipStore::record(qint64 id)
{
    return read("record", [this, id] { return ClipRepository(m_database).record(id); });
}

QFuture<qint64> ClipStore::count()
{
    return read("count", [this] { return ClipRepository(m_database).count(); });
}

QFuture<ClipCategoryCounts> ClipStore::categoryCounts()
{
    return read("categoryCounts", [this] { return ClipRepository(m_database).categoryCounts(); });
}

QFuture<QList<SourceAppCount>> ClipStore::countsBySourceApp()
{
    return read("countsBySourceApp", [this] { return ClipRepository(m_database).countsBySourceApp(); });
}

QFuture<qint64> ClipStore::imageStorageBytes()
{
    return read("imageStorageBytes", [this] { return ClipRepository(m_database).imageStorageBytes(); });
}

QFuture<QByteArray> ClipStore::loadImage(const QString &relativePath)
{
    return read("loadImage", [images = m_database.imageStore(), relativePath] { return images.load(relativePath); });
}

std::unique_ptr<RecentClipsObservation> ClipStore::observeRecent(qint64 limit) const
{
    if (QThread::currentThread() == thread())
        return m_sharedRecent->observe(ClipRepository(m_database), limit);
    return ClipRepository(m_database).observeRecent(limit);
}

// Excluded applications

QFuture<QStringList> ClipStore::excludedApps()
{
    return read("excludedApps", [this] { return ExcludedAppRepository(m_database).list(); });
}

QFuture<void> ClipStore::addExcludedApp(const QString &bundleID)
{
    return write("addExcludedApp", [this, bundleID] { ExcludedAppRepository(m_database).add(bundleID); });
}

QFuture<void> ClipStore::removeExcludedApp(const QString &bundleID)
{
    return write("removeExcludedApp", [this, bundleID] { ExcludedAppRepository(m_database).remove(bundleID); });
}

QFuture<void> ClipStore::resetExcludedApps(const QStringList &bundleIDs)
{
    return write("resetExcludedApps",
                 [this, bundleIDs] { ExcludedAppRepository(m_database).resetToDefaults(bundleIDs); });
}

// Guard log

QFuture<void> ClipStore::recordGuardEntries(const QList<GuardLogEntry> &entries)
{
    return write("recordGuardEntries", [this, entries] { GuardLogRepository(m_database).record(entries); });
}

QFuture<QList<GuardLogEntry>> ClipStore::recentGuardEntries(qint64 limit)
{
    return read("recentGuardEntries", [this, limit] { return GuardLogRepository(m_database).recent(limit); });
}

QFuture<qint64> ClipStore::guardLogCount()
{
    return read("guardLogCount", [this] { return GuardLogRepository(m_database).count(); });
}

QFuture<qint64> ClipStore::guardLogCountSince(const QDateTime &date)
{
    return read("guardLogCountSince", [this, date] { return GuardLogRepository(m_database).countSince(date); });
}

QFuture<void> ClipStore::clearGuardLog()
{
    return write("clearGuardLog", [this] { GuardLogRepository(m_database).clear(); });
}

// Snippets

QFuture<SnippetRecord> ClipStore::insertSnippet(const QString &title, const QString &body,
                                                const std::optional<QString> &groupName, const QDateTime &createdAt)
{
    return write("insertSnippet", [this, title, body, groupName, createdAt] {
        return SnippetRepository(m_database).insert(title, body, groupName, createdAt);
    });
}

QFuture<QList<SnippetRecord>> ClipStore::snippets()
{
    return read("snippets", [this] { return SnippetRepository(m_database).all(); });
}

QFuture<std::optional<SnippetRecord>> ClipStore::snippet(qint64 id)
{
    return read("snippet", [this, id] { return SnippetRepository(m_database).fetch(id); });
}

QFuture<bool> ClipStore::updateSnippet(qint64 id, const QString &title, const QString &body,
                                       const std::optional<QString> &groupName)
{
    return write("updateSnippet", [this, id, title, body, groupName] {
        return SnippetRepository(m_database).update(id, title, body, groupName);
    });
}

QFuture<bool> ClipStore::deleteSnippet(qint64 id)
{
    return write("deleteSnippet", [this, id] { return SnippetRepository(m_database).deleteSnippet(id); });
}

QFuture<qint64> ClipStore::snippetCount()
{
    return read("snippetCount", [this] { return SnippetRepository(m_database).count(); });
}

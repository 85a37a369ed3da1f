/*
 * Runs reads, writes, checkpoints and observations over one SQLite file in write-ahead-log mode.
 * Reads borrow a connection from a bounded set, while writes share one writer behind a mutex; both
 * wrap the caller's function and roll back when it throws. A commit feeds two background paths:
 * didCommit queues new fetches for the observations it touched, and walCommitted queues a
 * checkpoint once the log is long. Both run on thread pools of their own and borrow readers as any
 * read does. Atomic stop flags, polled by SQLite's progress handlers, end running statements when
 * the program quits.
 */
#include "storage/database/DatabasePool.h"

#include "storage/database/ObservationState.h"
#include "concurrency/ThreadHandOff.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcDatabase, "app.quorvane.Quorvane.Kit.database")

// Rolls back whatever transaction `connection` still has open; true when none is left.
bool rollBackQuietly(Connection &connection)
{
    connection.resetActiveStatements();
    // SQLite ends a transaction by itself after some errors, such as a full disk, and a ROLLBACK
    // would then fail.
    if (!connection.isInsideTransaction())
        return true;
    try {
        connection.execute(QStringLiteral("ROLLBACK"));
    } catch (const DatabaseError &error) {
        qCWarning(lcDatabase) << "rollback failed:" << error.description();
    }
    return !connection.isInsideTransaction();
}

} // namespace

// The writer is opened here, so a file that cannot be opened fails construction; readers wait
// until acquireReader needs them. A maximum of 4 readers gives 3 fetch threads, and a maximum of 1
// still gives 1.
DatabasePool::DatabasePool(const QString &path, DatabaseConfiguration configuration)
    : m_path(path),
      m_configuration(std::move(configuration))
{
    // One fetch thread fewer than readers, so that an observation never takes the last
    // reader from a synchronous read.
    m_fetchThreads.setMaxThreadCount(std::max(1, m_configuration.maximumReaderCount - 1));
    m_checkpointThread.setMaxThreadCount(1);
    openWriter();
}

// Finishes the new writer, observer and log hook included, before assigning it. If opening throws,
// m_writer keeps the connection it had, which a reopen relies on.
void DatabasePool::openWriter()
{
    std::unique_ptr<Connection> writer = openConnection(true);
    writer->setCommitObserver([this](const QSet<QString> &tables) { didCommit(tables); });
    // Takes the place of SQLite's automatic checkpoint on the writer.
    sqlite3_wal_hook(writer->handle(), &DatabasePool::walCommitted, this);
    m_writer = std::move(writer);
}

void DatabasePool::reopenWriterAfterWrite()
{
    // A matching id proves that the caller already holds m_writeMutex, so the plain bool can be
    // set without locking.
    if (m_writingThread.load() == std::this_thread::get_id())
        m_reopenWriter = true;
}

// The order matters: background tasks use this pool and its readers, so observations are cancelled
// and both thread pools waited for before a connection closes. m_freeReaders holds plain pointers
// into m_readers and is emptied first.
DatabasePool::~DatabasePool()
{
    {
        std::lock_guard lock(m_observationMutex);
        m_closing = true;
        for (const auto &state : m_observations)
            state->cancel();
        m_observations.clear();
    }
    m_checkpointsStopped = true;
    waitForPool(m_checkpointThread);
    waitForPool(m_fetchThreads);
    if (m_damaged) {
        // SQLite copies the log into the file when its last connection closes.
        for (const auto &reader : m_readers)
            sqlite3_db_config(reader->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_db_config(m_writer->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    m_freeReaders.clear();
    m_readers.clear();
    m_writer.reset();
}

std::unique_ptr<Connection> DatabasePool::openConnection(bool writer)
{
    // Readers open read-write as well, because checkpointInBackground copies the log into the file
    // through one of them; query_only below keeps their ordinary statements from changing data.
    // Without the create flag, a reader that finds no file fails instead of making an empty one.
    const int flags = writer ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READWRITE;
    auto connection = std::make_unique<Connection>(m_path, m_configuration.vfsName, flags,
                                                   m_configuration.busyTimeoutMilliseconds);
    // Asked every few hundred steps, so a stopped read or write ends soon, whatever its size.
    sqlite3_progress_handler(connection->handle(), 500, writer ? &writerProgress : &readerProgress, this);
    // These come before the statements below, so a step that sets a key does so before the journal
    // mode is read from the file.
    for (const auto &step : m_configuration.preparationSteps)
        step(*connection);
    if (writer) {
        // The first statement that reads the file: a wrong key or a file that is not a
        // database fails here.
        const QString sql = QStringLiteral("PRAGMA journal_mode = WAL");
        const std::optional<QString> mode = connection->fetchText(sql);
        if (mode != QLatin1String("wal"))
            throw DatabaseError{SQLITE_ERROR, QStringLiteral("the database refused write-ahead logging"), sql};
    } else {
        connection->execute(QStringLiteral("PRAGMA query_only = ON"));
    }
    return connection;
}

int DatabasePool::readerProgress(void *pool)
{
    return static_cast<DatabasePool *>(pool)->m_readsStopped.load() ? 1 : 0;
}

int DatabasePool::writerProgress(void *pool)
{
    const auto *self = static_cast<DatabasePool *>(pool);
    // Outside a write transaction nothing is interrupted, so a checkpoint or a rollback runs to
    // its end even after stopWrites.
    if (!self->m_writerInTransaction.load())
        return 0;
    const std::atomic<bool> *interrupt = self->m_writeInterrupt.load();
    return self->m_writesStopped.load() || (interrupt && interrupt->load()) ? 1 : 0;
}

namespace {

thread_local const std::atomic<bool> *t_writeInterrupt = nullptr;

} // namespace

// Scopes nest: the outer flag is remembered here and put back by the destructor, so they must end
// in reverse order on the thread that made them. Inside an inner scope the outer flag is not
// asked.
DatabasePool::InterruptScope::InterruptScope(const std::atomic<bool> &flag) : m_previous(t_writeInterrupt)
{
    t_writeInterrupt = &flag;
}

DatabasePool::InterruptScope::~InterruptScope()
{
    t_writeInterrupt = m_previous;
}

bool DatabasePool::writeInterruptRequested()
{
    return t_writeInterrupt && t_writeInterrupt->load();
}

void DatabasePool::throwStopped()
{
    // This is the code SQLite gives an interrupted statement, so callers meet the same one whether
    // their work was cut short or refused at the start.
    throw DatabaseError{SQLITE_INTERRUPT, QStringLiteral("the program is quitting"), {}};
}

void DatabasePool::stopReads()
{
    m_readsStopped = true;
    m_checkpointsStopped = true;
    // A checkpoint copying the log runs no statement steps: only an interrupt ends it.
    std::lock_guard lock(m_readerMutex);
    // The mutex keeps discardReader from destroying a connection while it is being interrupted.
    for (const auto &reader : m_readers)
        sqlite3_interrupt(reader->handle());
    // Wakes the threads waiting in acquireReader. The flag was set before the mutex was taken, so
    // a thread that missed it is already waiting and gets this call.
    m_readerReleased.notify_all();
}

void DatabasePool::stopWrites()
{
    // No interrupt is sent, as it would also hit a write without a transaction; writerProgress
    // polls the flag instead.
    m_writesStopped = true;
}

bool DatabasePool::isBusy()
{
    // A default thread id means that no write is running.
    if (m_writingThread.load() != std::thread::id() || m_checkpointQueued.load())
        return true;
    std::lock_guard lock(m_readerMutex);
    return m_readersInUse > 0 || m_openingReaders > 0;
}

Connection *DatabasePool::acquireReader()
{
    std::unique_lock lock(m_readerMutex);
    for (;;) {
        if (m_readsStopped)
            throwStopped();
        if (!m_freeReaders.empty()) {
            Connection *reader = m_freeReaders.back();
            m_freeReaders.pop_back();
            ++m_readersInUse;
            return reader;
        }
        // Readers still being opened hold a slot: with a maximum of 4, 3 open and 1 opening make 3
        // + 1, so the next caller waits.
        if (int(m_readers.size()) + m_openingReaders < std::max(1, m_configuration.maximumReaderCount))
            break;
        m_readerReleased.wait(lock);
    }
    // The slot is reserved before unlocking, so that others can borrow and return readers during
    // the open without exceeding the limit.
    ++m_openingReaders;
    lock.unlock();
    std::unique_ptr<Connection> reader;
    try {
        reader = openConnection(false);
    } catch (...) {
        lock.lock();
        --m_openingReaders;
        // The slot is free again, so one waiting thread may try to open a reader itself.
        m_readerReleased.notify_one();
        throw;
    }
    lock.lock();
    --m_openingReaders;
    ++m_readersInUse;
    // The returned pointer survives growth of the vector, because the connection itself lives on
    // the heap behind its unique_ptr.
    m_readers.push_back(std::move(reader));
    return m_readers.back().get();
}

void DatabasePool::releaseReader(Connection *reader)
{
    bool idle = false;
    {
        std::lock_guard lock(m_readerMutex);
        idle = --m_readersInUse == 0;
        m_freeReaders.push_back(reader);
    }
    m_readerReleased.notify_one();
    // Runs without the mutex, so the callback may use the pool. With two readers in use, the first
    // return leaves 1 and stays silent; the second reaches 0 and calls it.
    if (idle && m_whenReadersIdle)
        m_whenReadersIdle();
}

// For a reader whose transaction could not be ended: reused, it would fail at its next BEGIN.
// Destroying it frees a slot, and acquireReader opens a replacement when one is needed.
void DatabasePool::discardReader(Connection *reader)
{
    bool idle = false;
    {
        std::lock_guard lock(m_readerMutex);
        idle = --m_readersInUse == 0;
        std::erase_if(m_readers, [reader](const auto &r) { return r.get() == reader; });
    }
    m_readerReleased.notify_one();
    if (idle && m_whenReadersIdle)
        m_whenReadersIdle();
}

void DatabasePool::readErased(const std::function<void(Connection &)> &fn)
{
    Connection *reader = acquireReader();
    try {
        reader->execute(QStringLiteral("BEGIN DEFERRED"));
        // A deferred transaction takes its snapshot at the first read: take it now, so
        // that everything `fn` reads comes from one committed state.
        reader->execute(QStringLiteral("SELECT 1 FROM sqlite_schema LIMIT 1"));
        fn(*reader);
        // A statement left half-read would hold the snapshot open past the COMMIT and keep
        // checkpoints back.
        reader->resetActiveStatements();
        reader->execute(QStringLiteral("COMMIT"));
    } catch (...) {
        noteDamage(std::current_exception());
        if (rollBackQuietly(*reader))
            releaseReader(reader);
        else
            discardReader(reader);
        throw;
    }
    releaseReader(reader);
}

void DatabasePool::noteDamage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError &error) {
        // The exchange lets one thread through: the first gets false and reports, later ones get
        // true and return. The failure itself is left for the caller to rethrow.
        if (!error.isDamage() || m_damaged.exchange(true))
            return;
        m_checkpointsStopped = true;
        qCCritical(lcDatabase) << "the history file is damaged; nothing more is written to it:" << error.description();
        if (m_onDamage)
            m_onDamage(error);
    } catch (...) {
    }
}

// The local guards end in reverse order of declaration: the interrupt pointer and transaction flag
// are cleared, the writer is reopened if asked, the thread id is reset, the mutex is unlocked, and
// the after-write callback runs last. Moving a declaration changes that order.
void DatabasePool::writeErased(const std::function<void(Connection &)> &fn, bool inTransaction, WriterWait wait)
{
    // Going on would lock a mutex that this thread already holds.
    if (m_writingThread.load() == std::this_thread::get_id())
        throw DatabaseError{SQLITE_MISUSE, QStringLiteral("a write was started inside a write on the same thread"), {}};
    // After the writer is released, also when the write failed.
    struct AfterWrite
    {
        const std::function<void()> *afterWrite;
        ~AfterWrite()
        {
            if (afterWrite && *afterWrite)
                (*afterWrite)();
        }
    } afterWrite{inTransaction ? &m_afterWrite : nullptr};

    std::unique_lock lock(m_writeMutex, std::defer_lock);
    if (wait == WriterWait::yes)
        lock.lock();
    else if (!lock.try_lock())
        throw DatabaseError{SQLITE_BUSY, QStringLiteral("another write is running"), {}};
    m_writingThread = std::this_thread::get_id();
    struct Exit
    {
        std::atomic<std::thread::id> &thread;
        ~Exit() { thread = std::thread::id(); }
    } exit{m_writingThread};

    struct Reopen
    {
        DatabasePool &pool;
        ~Reopen()
        {
            // The write mutex is still held, so no other write can be using the connection that
            // gets replaced. Clearing the request makes it count for this write alone.
            if (!std::exchange(pool.m_reopenWriter, false))
                return;
            try {
                pool.openWriter();
            } catch (const DatabaseError &error) {
                qCWarning(lcDatabase) << "could not reopen the writer; keeping the old one:" << error.description();
            } catch (...) {
                qCWarning(lcDatabase) << "could not reopen the writer; keeping the old one";
            }
        }
    } reopen{*this};

    Connection &writer = *m_writer;
    struct InTransaction
    {
        std::atomic<bool> &flag;
        ~InTransaction() { flag = false; }
    } inTransactionFlag{m_writerInTransaction};
    struct Interrupt
    {
        std::atomic<const std::atomic<bool> *> &flag;
        ~Interrupt() { flag = nullptr; }
    } interruptFlag{m_writeInterrupt};
    // The progress handler is given just the pool, so this thread's flag is handed over through a
    // member.
    m_writeInterrupt = inTransaction ? t_writeInterrupt : nullptr;
    m_writerInTransaction = inTransaction;
    try {
        // This refuses writes without a transaction too. The catch below passes the error to
        // noteDamage, which finds the flag set and does not report again.
        if (m_damaged)
            throw DatabaseError{SQLITE_CORRUPT, QStringLiteral("the history file is damaged; nothing more is written to it"), {}};
        // A short statement can end in fewer than 500 steps without the progress handler being
        // asked, so the flags are also tested here.
        if (inTransaction && (m_writesStopped || (t_writeInterrupt && t_writeInterrupt->load())))
            throwStopped();
        // IMMEDIATE takes the write lock at the start, so what the function reads cannot be
        // outdated by another process before it writes.
        if (inTransaction)
            writer.execute(QStringLiteral("BEGIN IMMEDIATE"));
        fn(writer);
        // Statements still in progress could make the COMMIT fail.
        writer.resetActiveStatements();
        if (inTransaction)
            writer.execute(QStringLiteral("COMMIT"));
        else
            rollBackQuietly(writer);
    } catch (...) {
        noteDamage(std::current_exception());
        // The progress handler must let the rollback run.
        m_writerInTransaction = false;
        rollBackQuietly(writer);
        throw;
    }
}

int DatabasePool::walCommitted(void *pool, sqlite3 *, const char *, int frames)
{
    auto *self = static_cast<DatabasePool *>(pool);
    // At 999 frames nothing happens; at 1000 a run is queued, and further commits find the flag
    // set until that run starts. The exchange comes last, so the flag is not set when no run is
    // started.
    if (frames >= checkpointFrames && !self->m_checkpointsStopped && !self->m_checkpointQueued.exchange(true))
        startInPool(self->m_checkpointThread, [self] { self->checkpointInBackground(); });
    // The commit has already happened by now; another code would surface as an error of the
    // statement that committed.
    return SQLITE_OK;
}

void DatabasePool::checkpointInBackground()
{
    // Cleared first: a commit that fills the log meanwhile queues the next run.
    m_checkpointQueued = false;
    if (m_checkpointsStopped)
        return;
    // A checkpoint that fails is tried again after the next commit past the limit.
    Connection *reader = nullptr;
    try {
        // This may wait for a reader as any read does, and it throws once reads are stopped.
        reader = acquireReader();
    } catch (const DatabaseError &error) {
        qCWarning(lcDatabase) << "no reader for the background checkpoint:" << error.description();
        return;
    }
    try {
        // Passive, like SQLite's own: it copies what no reader still needs and never
        // waits for the writer, which goes on appending to the log meanwhile.
        reader->checkpoint(Connection::CheckpointMode::passive);
    } catch (const DatabaseError &error) {
        qCDebug(lcDatabase) << "background checkpoint did not finish:" << error.description();
    }
    releaseReader(reader);
}

DatabaseObservation DatabasePool::startObservation(QObject *context,
                                                   std::function<std::function<void()>(Connection &)> fetch,
                                                   std::function<void(std::exception_ptr)> onError)
{
    if (!context)
        throw DatabaseError{SQLITE_MISUSE, QStringLiteral("an observation needs a context object"), {}};
    auto state = std::make_shared<ObservationState>();
    state->fetch = std::move(fetch);
    state->onError = std::move(onError);
    state->context = context;
    // The lambda holds a weak pointer, so the connection does not keep the state alive. With no
    // receiver object given, it runs directly on the thread that destroys the context.
    state->contextDestroyed = QObject::connect(context, &QObject::destroyed,
                                               [weak = std::weak_ptr<ObservationState>(state)] {
                                                   if (auto s = weak.lock())
                                                       s->cancel();
                                               });
    {
        std::lock_guard lock(m_observationMutex);
        m_observations.push_back(state);
    }
    // Queued after registering, so a commit in between is counted and leads to another fetch
    // instead of being missed.
    enqueueFetch(state);
    return DatabaseObservation(state);
}

void DatabasePool::didCommit(const QSet<QString> &tables)
{
    // The pool's mutex is taken before a state's; the opposite order elsewhere could deadlock.
    // Cancelled and ended observations stay listed until a commit reaches the cleanup below.
    std::lock_guard lock(m_observationMutex);
    std::erase_if(m_observations, [](const auto &state) {
        std::lock_guard stateLock(state->mutex);
        return state->cancelled || state->ended;
    });
    for (const auto &state : m_observations) {
        bool touched;
        {
            std::lock_guard stateLock(state->mutex);
            // Before the first fetch has prepared its query, any commit may matter.
            touched = !state->regionKnown || state->region.intersects(tables);
            // Counted before its fetch is asked for: a fetch that starts later sees it.
            if (touched)
                ++state->changes;
        }
        // The state's lock is released by now, since enqueueFetch takes it again.
        if (touched)
            enqueueFetch(state);
    }
}

void DatabasePool::enqueueFetch(const std::shared_ptr<ObservationState> &state)
{
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled || state->ended)
            return;
        ++state->pendingFetches;
        // The running loop will find the raised count. Keeping to one loop per observation is what
        // keeps its results in order.
        if (state->fetching)
            return;
        state->fetching = true;
    }
    startInPool(m_fetchThreads, [this, state] { runFetches(state); });
}

void DatabasePool::runFetches(const std::shared_ptr<ObservationState> &state)
{
    for (;;) {
        // The commits counted so far: each has ended before its count, so the read
        // transaction below, begun after, sees them all.
        quint64 seen = 0;
        {
            std::lock_guard lock(state->mutex);
            // The count is tested and fetching cleared under one lock, so a new request is either
            // seen here or finds fetching false and starts another loop.
            if (state->cancelled || state->ended || state->pendingFetches == 0) {
                state->fetching = false;
                return;
            }
            // One fetch from now on sees every commit so far: a burst is one delivery.
            state->pendingFetches = 0;
            // For example, 3 commits during a fetch that saw 5 leave pendingFetches at 3 and
            // changes at 8; the next round takes 8 and fetches once.
            seen = state->changes;
        }
        std::function<void()> deliver;
        std::exception_ptr error;
        QSet<QString> region;
        try {
            // Each fetch is a read transaction of its own: nothing stays open between
            // fetches to hold back a checkpoint.
            readErased([&](Connection &connection) {
                connection.beginReadRegion();
                try {
                    deliver = state->fetch(connection);
                } catch (...) {
                    // Closed on failure as well, or the reader would go back to the pool with its
                    // region still open.
                    connection.endReadRegion();
                    throw;
                }
                region = connection.endReadRegion();
            });
        } catch (...) {
            error = std::current_exception();
        }

        std::lock_guard lock(state->mutex);
        if (error) {
            state->ended = true;
            state->fetching = false;
            if (state->onError)
                state->postLocked([onError = state->onError, error] { onError(error); }, state);
            return;
        }
        // The region only grows: a query that read one table first and another later is fetched
        // again when either changes.
        state->region.unite(region);
        state->regionKnown = true;
        state->postLocked(
            [state, seen, deliver = std::move(deliver)] {
                // Set before the handler runs, so that changesDelivered already answers for this
                // result inside it.
                state->delivered = seen;
                deliver();
            },
            state);
    }
}

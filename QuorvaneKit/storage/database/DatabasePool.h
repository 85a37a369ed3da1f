#pragma once

#include "storage/database/Connection.h"
#include "storage/database/DatabaseConfiguration.h"
#include "storage/database/DatabaseObservation.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

struct ObservationState;

// One database file in write-ahead-log mode: a single writer connection and up to
// `maximumReaderCount` reader connections, opened lazily. Reads, writes and writes
// without a transaction are called synchronously from any thread; writes are
// serialised, reads run beside them and see the last committed state. Every failure
// throws DatabaseError (or whatever the caller's function threw).
class DatabasePool
{
public:
    // Opens the writer (creating the file), runs the preparation steps on it and turns
    // on write-ahead logging. A key that does not open the file fails here.
    explicit DatabasePool(const QString &path, DatabaseConfiguration configuration = {});
    // Stops every observation, waits for running fetches and closes all connections.
    ~DatabasePool();

    DatabasePool(const DatabasePool &) = delete;
    DatabasePool &operator=(const DatabasePool &) = delete;

    const QString &path() const { return m_path; }
    const DatabaseConfiguration &configuration() const { return m_configuration; }

    // Runs `fn(Connection &)` on a reader inside a read transaction and returns its result.
    template <typename F>
    auto read(F &&fn)
    {
        return withResult(fn, [this](const std::function<void(Connection &)> &run) { readErased(run); });
    }

    // Runs `fn(Connection &)` on the writer inside BEGIN IMMEDIATE ... COMMIT; rolls back
    // and rethrows when `fn` (or the commit) throws.
    template <typename F>
    auto write(F &&fn)
    {
        return withResult(fn, [this](const std::function<void(Connection &)> &run) { writeErased(run, true); });
    }

    // Runs `fn(Connection &)` on the writer outside any transaction (checkpoints, pragmas).
    // A transaction `fn` leaves open is rolled back.
    template <typename F>
    auto writeWithoutTransaction(F &&fn)
    {
        return withResult(fn, [this](const std::function<void(Connection &)> &run) { writeErased(run, false); });
    }

    // The same, but fails at once with SQLITE_BUSY while another write runs.
    template <typename F>
    auto tryWriteWithoutTransaction(F &&fn)
    {
        return withResult(fn, [this](const std::function<void(Connection &)> &run) {
            writeErased(run, false, WriterWait::no);
        });
    }

    // For quitting. From now on every read fails at once with SQLITE_INTERRUPT, and the
    // reads running now (and a background checkpoint) stop at their next step: nobody
    // waits for a read nobody will see. Any thread.
    void stopReads();
    // For quitting past the deadline of writes. The same for write transactions: the one
    // running now stops at its next step and is rolled back, later ones fail at once.
    // Writes without a transaction (the checkpoint at quit) still run. Any thread.
    void stopWrites();
    // While one lives, a write transaction on its thread stops at its next step and is
    // rolled back (SQLITE_INTERRUPT) once `flag` is set; one begun while it is set fails
    // at once. The flag must outlive the scope.
    class InterruptScope
    {
    public:
        explicit InterruptScope(const std::atomic<bool> &flag);
        ~InterruptScope();
        InterruptScope(const InterruptScope &) = delete;
        InterruptScope &operator=(const InterruptScope &) = delete;

    private:
        const std::atomic<bool> *m_previous;
    };
    // Whether the InterruptScope of this thread asks its write to stop: for work inside
    // one of SQLite's steps, which the progress handler does not reach.
    static bool writeInterruptRequested();
    // Whether this pool still reads, writes or checkpoints in the background.
    bool isBusy();

    // Called once, on the thread that met it, when a read or write first finds the file
    // damaged (DatabaseError::isDamage). From then on the pool writes nothing more to the
    // file, checkpoints included: it stays as it was found. Set before the pool is shared.
    void setOnDamage(std::function<void(const DatabaseError &)> onDamage) { m_onDamage = std::move(onDamage); }
    bool isDamaged() const { return m_damaged.load(); }

    // Called on the writing thread after every write transaction, committed or not, once
    // the writer is free again (so it may write itself). Set before the pool is shared.
    void setAfterWrite(std::function<void()> afterWrite) { m_afterWrite = std::move(afterWrite); }
    // Called on the reading thread each time the last reader in use is given back, so a
    // checkpoint that readers held back may go. Set before the pool is shared.
    void setWhenReadersIdle(std::function<void()> whenIdle) { m_whenReadersIdle = std::move(whenIdle); }

    // From inside a write: once it has ended, committed or not, the writer is closed
    // and a fresh one opened in its place. SQLite's full-text tables keep buffers sized
    // for the largest transaction for as long as the connection lives (a huge document
    // leaves one of 128 MB); closing is the only way to give them back. Should the
    // fresh writer fail to open, the old one stays. Ignored outside a write.
    void reopenWriterAfterWrite();

    // Observes a query: `fetch(Connection &)` runs on a reader, off the calling thread,
    // once at once and again after every committed write transaction that changed a
    // table it reads (commits made while a fetch runs share the one fetch after it);
    // each result goes to `onChange(value)` on the thread of `context`, in order.
    // A fetch that throws ends the observation and hands the error to `onError`. It
    // stops when `context` is destroyed or the returned handle is destroyed/cancelled.
    template <typename Fetch, typename OnChange>
    [[nodiscard]] DatabaseObservation observe(QObject *context, Fetch fetch, OnChange onChange,
                                              std::function<void(std::exception_ptr)> onError = {})
    {
        using Value = std::decay_t<std::invoke_result_t<Fetch &, Connection &>>;
        auto handler = std::make_shared<OnChange>(std::move(onChange));
        return startObservation(
            context,
            [fetch = std::move(fetch), handler](Connection &connection) mutable -> std::function<void()> {
                auto value = std::make_shared<Value>(fetch(connection));
                return [handler, value] { (*handler)(std::move(*value)); };
            },
            std::move(onError));
    }

private:
    template <typename F, typename Run>
    static auto withResult(F &fn, Run run)
    {
        using R = std::invoke_result_t<F &, Connection &>;
        if constexpr (std::is_void_v<R>) {
            run([&](Connection &connection) { fn(connection); });
        } else {
            std::optional<R> result;
            run([&](Connection &connection) { result.emplace(fn(connection)); });
            return std::move(*result);
        }
    }

    void readErased(const std::function<void(Connection &)> &fn);
    enum class WriterWait { yes, no };
    void writeErased(const std::function<void(Connection &)> &fn, bool inTransaction,
                     WriterWait wait = WriterWait::yes);
    DatabaseObservation startObservation(QObject *context,
                                         std::function<std::function<void()>(Connection &)> fetch,
                                         std::function<void(std::exception_ptr)> onError);

    std::unique_ptr<Connection> openConnection(bool writer);
    void openWriter();
    Connection *acquireReader();
    void releaseReader(Connection *reader);
    void discardReader(Connection *reader);
    void didCommit(const QSet<QString> &tables);
    static int walCommitted(void *pool, sqlite3 *, const char *, int frames);
    void checkpointInBackground();
    // SQLite's progress handlers: a non-zero answer interrupts the statement.
    static int readerProgress(void *pool);
    static int writerProgress(void *pool);
    [[noreturn]] static void throwStopped();
    // Notes the damage among the failure in flight, if any.
    void noteDamage(std::exception_ptr failure);
    void enqueueFetch(const std::shared_ptr<ObservationState> &state);
    void runFetches(const std::shared_ptr<ObservationState> &state);

    const QString m_path;
    const DatabaseConfiguration m_configuration;

    std::mutex m_writeMutex;
    std::atomic<std::thread::id> m_writingThread{};
    std::unique_ptr<Connection> m_writer;
    bool m_reopenWriter = false; // under m_writeMutex
    std::function<void()> m_afterWrite;
    std::function<void()> m_whenReadersIdle;

    std::function<void(const DatabaseError &)> m_onDamage;
    std::atomic<bool> m_damaged{false};
    std::atomic<bool> m_readsStopped{false};
    std::atomic<bool> m_writesStopped{false};
    // A write transaction runs on the writer (a checkpoint is never interrupted).
    std::atomic<bool> m_writerInTransaction{false};
    // The InterruptScope flag of the write transaction under way, if any.
    std::atomic<const std::atomic<bool> *> m_writeInterrupt{nullptr};

    std::mutex m_readerMutex;
    std::condition_variable m_readerReleased;
    std::vector<std::unique_ptr<Connection>> m_readers;
    std::vector<Connection *> m_freeReaders;
    int m_openingReaders = 0;
    int m_readersInUse = 0;

    std::mutex m_observationMutex;
    std::vector<std::shared_ptr<ObservationState>> m_observations;
    bool m_closing = false;
    QThreadPool m_fetchThreads;

    // The writer's commits past this many log frames copy the log into the file on a
    // reader, off the writing thread (SQLite's own automatic checkpoint would run inside
    // the commit).
    static constexpr int checkpointFrames = 1000;
    std::atomic<bool> m_checkpointQueued{false};
    std::atomic<bool> m_checkpointsStopped{false};
    QThreadPool m_checkpointThread;
};

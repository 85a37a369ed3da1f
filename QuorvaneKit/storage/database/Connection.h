#pragma once

#include "records/DatabaseError.h"
#include "storage/database/DatabaseValue.h"
#include "storage/database/Row.h"
#include "storage/database/Statement.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include <sqlite3.h>

// One SQLite connection. Not thread-safe: one thread uses it at a time (the pool
// hands connections out). Every failure throws DatabaseError.
//
// The connection also keeps track of what its statements touch: the tables each
// statement reads (for observed queries) and, per transaction, the tables whose rows
// changed, reported to a commit observer once the transaction has committed.
class Connection
{
public:
    enum class CheckpointMode { passive, full, restart, truncate };

    struct CheckpointResult
    {
        int logFrames = 0;          // frames in the write-ahead log (-1 outside WAL mode)
        int checkpointedFrames = 0; // frames copied into the database file
        bool operator==(const CheckpointResult &) const = default;
    };

    // Opens (and with SQLITE_OPEN_CREATE creates) the file through the named VFS, or the
    // default one when `vfsName` is empty. Nothing is read from the file yet.
    explicit Connection(const QString &path, const QString &vfsName = QString(),
                        int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        int busyTimeoutMilliseconds = 0);
    ~Connection();

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return m_db; }
    const QString &path() const { return m_path; }

    // Prepared once per connection and reused; callers that step it themselves reset it.
    Statement &cachedStatement(const QString &sql);

    // Runs one statement to its end.
    void execute(const QString &sql, const QList<DatabaseValue> &arguments = {});
    // Runs every statement of `sql` in order, without arguments (schema scripts).
    void executeScript(const QString &sql);

    template <typename F>
    void forEachRow(const QString &sql, const QList<DatabaseValue> &arguments, F &&onRow)
    {
        Lease lease(*this, sql);
        lease->setArguments(arguments);
        while (lease->step())
            onRow(lease->row());
    }

    template <typename F>
    auto fetchAll(const QString &sql, const QList<DatabaseValue> &arguments, F &&map)
        -> QList<std::decay_t<std::invoke_result_t<F &, const Row &>>>
    {
        QList<std::decay_t<std::invoke_result_t<F &, const Row &>>> result;
        forEachRow(sql, arguments, [&](const Row &row) { result.append(map(row)); });
        return result;
    }

    template <typename F>
    auto fetchOne(const QString &sql, const QList<DatabaseValue> &arguments, F &&map)
        -> std::optional<std::decay_t<std::invoke_result_t<F &, const Row &>>>
    {
        Lease lease(*this, sql);
        lease->setArguments(arguments);
        if (!lease->step())
            return std::nullopt;
        return map(lease->row());
    }

    // The first column of the first row; none when there is no row or it is NULL.
    std::optional<qint64> fetchInt64(const QString &sql, const QList<DatabaseValue> &arguments = {});
    std::optional<QString> fetchText(const QString &sql, const QList<DatabaseValue> &arguments = {});

    qint64 lastInsertRowId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE (not counting triggers).
    qint64 changes() const;
    bool isInsideTransaction() const;
    // How long a statement waits for a lock held elsewhere; 0 fails at once with SQLITE_BUSY.
    void setBusyTimeout(int milliseconds);

    // "PRAGMA wal_checkpoint(MODE)", outside any transaction. A checkpoint that could not
    // finish (SQLite answers busy = 1, e.g. while a reader still uses the log) fails with
    // SQLITE_BUSY instead of passing for done.
    CheckpointResult checkpoint(CheckpointMode mode);

    // Resets every statement of this connection that is still running, so that no
    // half-read statement keeps a transaction or a snapshot alive.
    void resetActiveStatements();

    // Called after each commit that changed rows, with the (lower-case) names of the
    // changed tables. Runs on the thread that committed.
    void setCommitObserver(std::function<void(const QSet<QString> &)> observer);

    // Collects the tables read by every statement stepped between the two calls.
    void beginReadRegion();
    QSet<QString> endReadRegion();

    DatabaseError lastError(int code, const QString &sql = QString()) const;

private:
    friend class Statement;

    // A cached statement for one helper call, reset when the call ends; a fresh one when
    // the cached statement is already in use further up the stack.
    class Lease
    {
    public:
        Lease(Connection &connection, const QString &sql);
        ~Lease();
        Statement *operator->() { return m_statement; }
        Statement &operator*() { return *m_statement; }

    private:
        Statement *m_statement;
        std::unique_ptr<Statement> m_owned;
    };

    static int authorize(void *self, int action, const char *a, const char *b, const char *database, const char *trigger);
    static void updateHook(void *self, int operation, const char *database, const char *table, sqlite3_int64 rowid);
    static int commitHook(void *self);
    static void rollbackHook(void *self);

    void didStep(Statement &statement, bool changedRows);
    bool isInvisibleToUpdateHook(const QString &table);

    sqlite3 *m_db = nullptr;
    QString m_path;
    std::unordered_map<QString, std::unique_ptr<Statement>> m_cache;

    Statement *m_preparing = nullptr; // the statement whose preparation the authorizer sees
    QByteArray m_lastDroppedTable;    // a DROP about to delete this table's rows
    QHash<QString, bool> m_invisibleTables;

    QSet<QString> m_pendingChanges;   // tables changed in the open transaction
    QByteArray m_lastHookTable;
    bool m_commitPending = false;
    std::function<void(const QSet<QString> &)> m_commitObserver;

    bool m_recordingRegion = false;
    QSet<QString> m_region;
};

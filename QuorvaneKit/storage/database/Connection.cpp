/*
 * Wraps one SQLite connection: it opens and closes the handle, caches prepared statements, runs
 * queries and tracks which tables they touch. The authorizer notes table names while a statement
 * is prepared; the update hook and didStep() then collect the tables whose rows changed in
 * m_pendingChanges. The commit hook only marks a commit as coming, and didStep() calls the
 * observer once SQLite is back in autocommit mode, whereas a rollback empties the set. Table names
 * are lower-cased before they enter these sets, so that different spellings of one table match.
 */
#include "storage/database/Connection.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// SQLite's own tables (schema, sequences, statistics) are never observed.
bool isInternalTable(const char *name)
{
    // Seven is the length of the prefix "sqlite_", which SQLite reserves for its own tables.
    return std::strncmp(name, "sqlite_", 7) == 0;
}

} // namespace

Connection::Connection(const QString &path, const QString &vfsName, int openFlags, int busyTimeoutMilliseconds)
    : m_path(path)
{
    const QByteArray file = path.toUtf8();
    const QByteArray vfs = vfsName.toUtf8();
    // The pool hands each connection to one thread at a time, so SQLite's own
    // per-connection mutex is not needed.
    const int rc = sqlite3_open_v2(file.constData(), &m_db, openFlags | SQLITE_OPEN_NOMUTEX,
                                   vfsName.isEmpty() ? nullptr : vfs.constData());
    // SQLite usually hands back a handle even when opening fails. The message and the extended
    // code are read from it before it is closed here, because the destructor does not run for a
    // constructor that throws. Without a handle, the text comes from the result code alone.
    if (rc != SQLITE_OK) {
        DatabaseError error{rc, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)), {}};
        if (m_db)
            error.code = sqlite3_extended_errcode(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(m_db, 1);
    if (busyTimeoutMilliseconds > 0)
        sqlite3_busy_timeout(m_db, busyTimeoutMilliseconds);
    // The callbacks get this object's address, so it must stay where it is as long as the handle
    // is open; copying is deleted.
    sqlite3_set_authorizer(m_db, &Connection::authorize, this);
    sqlite3_update_hook(m_db, &Connection::updateHook, this);
    sqlite3_commit_hook(m_db, &Connection::commitHook, this);
    sqlite3_rollback_hook(m_db, &Connection::rollbackHook, this);
}

Connection::~Connection()
{
    // Statements go before the handle: sqlite3_close_v2() puts off the real close while
    // unfinalised statements remain.
    m_cache.clear();
    sqlite3_close_v2(m_db);
}

// The key is the exact SQL text, and entries stay until the connection closes, so values belong in
// arguments rather than in the text. A statement that fails to prepare throws before it enters the
// cache.
Statement &Connection::cachedStatement(const QString &sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end())
        it = m_cache.emplace(sql, std::make_unique<Statement>(*this, sql)).first;
    return *it->second;
}

Connection::Lease::Lease(Connection &connection, const QString &sql)
{
    Statement &cached = connection.cachedStatement(sql);
    // Happens when, for example, a row callback runs the same SQL as the loop that called it:
    // resetting the shared statement would restart the outer loop.
    if (cached.m_inUse) {
        m_owned = std::make_unique<Statement>(connection, sql);
        m_statement = m_owned.get();
    } else {
        m_statement = &cached;
    }
    m_statement->m_inUse = true;
}

Connection::Lease::~Lease()
{
    // Runs on exceptions too, so a failed step or a throwing callback does not leave the statement
    // busy or marked as in use.
    m_statement->reset();
    // Bound values (clip text among them) do not linger in the statement cache.
    sqlite3_clear_bindings(m_statement->handle());
    m_statement->m_inUse = false;
}

void Connection::execute(const QString &sql, const QList<DatabaseValue> &arguments)
{
    Lease lease(*this, sql);
    lease->setArguments(arguments);
    while (lease->step()) {
    }
}

// Prepares each statement only after the one before it has run, so a script can create a table and
// then use it. Offsets count UTF-8 bytes: for "BEGIN;COMMIT;" the first statement ends at 6, the
// second at 13, and the loop stops.
void Connection::executeScript(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    int offset = 0;
    while (offset < utf8.size()) {
        int tail = offset;
        Statement statement(*this, utf8, offset, &tail);
        // A stretch of only white space or comments prepares to no statement, so there is nothing
        // to step.
        if (statement.m_handle) {
            while (statement.step()) {
            }
        }
        // Without progress the loop would prepare the same text for ever.
        if (tail <= offset)
            break;
        offset = tail;
    }
}

std::optional<qint64> Connection::fetchInt64(const QString &sql, const QList<DatabaseValue> &arguments)
{
    // The result is an optional within an optional: the outer one is empty when there is no row,
    // the inner one when the column is NULL. The next line merges both into none.
    auto value = fetchOne(sql, arguments, [](const Row &row) { return row.optionalInt64(0); });
    return value ? *value : std::nullopt;
}

std::optional<QString> Connection::fetchText(const QString &sql, const QList<DatabaseValue> &arguments)
{
    auto value = fetchOne(sql, arguments, [](const Row &row) { return row.optionalText(0); });
    return value ? *value : std::nullopt;
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

qint64 Connection::changes() const
{
    // Later INSERT, UPDATE or DELETE statements overwrite the count, so read it right after the
    // statement it is meant for.
    return sqlite3_changes64(m_db);
}

bool Connection::isInsideTransaction() const
{
    // Autocommit is off from BEGIN until the transaction ends; the implicit transaction around a
    // single statement does not count.
    return sqlite3_get_autocommit(m_db) == 0;
}

void Connection::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_db, std::max(milliseconds, 0));
}

Connection::CheckpointResult Connection::checkpoint(CheckpointMode mode)
{
    static const char *const modes[] = {"PASSIVE", "FULL", "RESTART", "TRUNCATE"};
    const QString sql = QStringLiteral("PRAGMA wal_checkpoint(%1)").arg(QLatin1String(modes[int(mode)]));
    qint64 busy = 0;
    CheckpointResult result;
    {
        Lease lease(*this, sql);
        lease->setArguments({});
        if (!lease->step())
            throw DatabaseError{SQLITE_ERROR, QStringLiteral("the checkpoint returned no result"), sql};
        const Row row = lease->row();
        busy = row.int64(QStringLiteral("busy"));
        result.logFrames = int(row.int64(QStringLiteral("log")));
        result.checkpointedFrames = int(row.int64(QStringLiteral("checkpointed")));
    }
    // SQLite reports a checkpoint it could not finish as a row, not as an error.
    if (busy != 0) {
        throw DatabaseError{SQLITE_BUSY,
                            QStringLiteral("the checkpoint could not finish: the write-ahead log is still in use"),
                            sql};
    }
    return result;
}

void Connection::resetActiveStatements()
{
    // Idle cached statements are reset through their wrapper first. The second loop then asks
    // SQLite for every statement of the connection, which also reaches those outside the cache and
    // those in use.
    for (auto &[sql, statement] : m_cache) {
        if (statement->m_started && !statement->m_inUse)
            statement->reset();
    }
    for (sqlite3_stmt *s = sqlite3_next_stmt(m_db, nullptr); s; s = sqlite3_next_stmt(m_db, s)) {
        if (sqlite3_stmt_busy(s))
            sqlite3_reset(s);
    }
}

void Connection::setCommitObserver(std::function<void(const QSet<QString> &)> observer)
{
    m_commitObserver = std::move(observer);
}

void Connection::beginReadRegion()
{
    // Regions do not nest: a second begin throws away what the first has collected.
    m_region.clear();
    m_recordingRegion = true;
}

QSet<QString> Connection::endReadRegion()
{
    m_recordingRegion = false;
    return std::exchange(m_region, {});
}

// Must be called before another SQLite call on this connection replaces the error. The extended
// code is used only if its low byte, the primary code, fits `code`: 2067 & 0xff is 19, so 2067
// refines 19; otherwise `code` itself is reported.
DatabaseError Connection::lastError(int code, const QString &sql) const
{
    int extended = sqlite3_extended_errcode(m_db);
    if ((extended & 0xff) != (code & 0xff))
        extended = code;
    return DatabaseError{extended, QString::fromUtf8(sqlite3_errmsg(m_db)), sql};
}

// SQLite calls this while it compiles a statement, not while it runs it. Every path answers
// SQLITE_OK, so it observes and forbids nothing. Tables are credited to m_preparing; when that is
// null, they are not recorded.
int Connection::authorize(void *context, int action, const char *a, const char *, const char *, const char *)
{
    auto *self = static_cast<Connection *>(context);
    Statement *preparing = self->m_preparing;
    switch (action) {
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VTABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
        // The DELETE authorised right after this belongs to the DROP itself.
        self->m_lastDroppedTable = QByteArray(a);
        // A dropped name can come back as another kind of table, so the remembered answers of
        // isInvisibleToUpdateHook() no longer hold.
        self->m_invisibleTables.clear();
        return SQLITE_OK;
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_ALTER_TABLE:
        self->m_invisibleTables.clear();
        return SQLITE_OK;
    case SQLITE_READ:
        if (preparing && a && !isInternalTable(a))
            preparing->m_readTables.insert(QString::fromUtf8(a).toLower());
        return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
        if (preparing && a && !isInternalTable(a))
            preparing->m_writtenTables.insert(QString::fromUtf8(a).toLower());
        return SQLITE_OK;
    case SQLITE_DELETE:
        if (!a || isInternalTable(a))
            return SQLITE_OK;
        if (self->m_lastDroppedTable == a) {
            // Ignoring this one would silently cancel the DROP.
            self->m_lastDroppedTable.clear();
            return SQLITE_OK;
        }
        // A DELETE without WHERE may empty the table at once (SQLite's truncation, which
        // erases the pages just as securely and is many times faster for a large
        // table), without telling the update hook: the table counts as changed whenever
        // the statement changed rows. The full-text tables' own statements (not ours)
        // write only their shadow tables, which nobody observes.
        if (preparing) {
            const QString table = QString::fromUtf8(a).toLower();
            preparing->m_writtenTables.insert(table);
            preparing->m_unhookedWrites.insert(table);
        }
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

void Connection::updateHook(void *context, int, const char *, const char *table, sqlite3_int64)
{
    auto *self = static_cast<Connection *>(context);
    // The hook fires for each row, so a run of rows in one table converts and inserts its name
    // just once. This shortcut requires m_lastHookTable to be cleared whenever m_pendingChanges is
    // emptied; otherwise the next transaction's changes to that table would go unnoticed.
    if (!table || isInternalTable(table) || self->m_lastHookTable == table)
        return;
    self->m_lastHookTable = QByteArray(table);
    self->m_pendingChanges.insert(QString::fromUtf8(table).toLower());
}

int Connection::commitHook(void *context)
{
    static_cast<Connection *>(context)->m_commitPending = true;
    // Zero lets the commit go on; any other value would turn it into a rollback.
    return 0;
}

void Connection::rollbackHook(void *context)
{
    auto *self = static_cast<Connection *>(context);
    self->m_pendingChanges.clear();
    self->m_lastHookTable.clear();
    self->m_commitPending = false;
}

void Connection::didStep(Statement &statement, bool changedRows)
{
    if (changedRows && !statement.m_unhookedWrites.isEmpty())
        m_pendingChanges.unite(statement.m_unhookedWrites);
    // The commit hook runs before the commit; the commit is done once SQLite is back
    // in autocommit mode (a failed COMMIT leaves the transaction open, or rolls it back).
    if (m_commitPending && sqlite3_get_autocommit(m_db)) {
        // All per-transaction state is cleared before the observer is called, so statements it
        // runs on this connection start a fresh set. A commit that changed no rows is not
        // reported.
        m_commitPending = false;
        m_lastHookTable.clear();
        const QSet<QString> changed = std::exchange(m_pendingChanges, {});
        if (!changed.isEmpty() && m_commitObserver)
            m_commitObserver(changed);
    }
}

// True for virtual tables and for WITHOUT ROWID tables (`wr`), whose row changes SQLite does not
// report to the update hook. The answer is cached until a table is created, altered or dropped.
bool Connection::isInvisibleToUpdateHook(const QString &table)
{
    const auto known = m_invisibleTables.constFind(table);
    if (known != m_invisibleTables.constEnd())
        return *known;
    bool invisible = false;
    Statement lookup(*this, QStringLiteral("SELECT type, wr FROM pragma_table_list WHERE name = ? COLLATE NOCASE"));
    lookup.setArguments({table});
    // The name may exist in more than one schema, such as main and temp, so one match of these
    // kinds is enough. An unknown table gives false.
    while (lookup.step()) {
        const Row row = lookup.row();
        if (row.text(QStringLiteral("type")) == QLatin1String("virtual") || row.int64(QStringLiteral("wr")) != 0)
            invisible = true;
    }
    lookup.reset();
    m_invisibleTables.insert(table, invisible);
    return invisible;
}

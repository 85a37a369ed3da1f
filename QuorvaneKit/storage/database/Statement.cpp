/*
 * Carries one SQL statement through its life: compiled, bound, stepped, reset and finalized. While
 * SQLite compiles, the Connection's m_preparing points to this Statement, and each step is
 * reported to the Connection together with whether it changed rows. A run goes through
 * setArguments(), then step() until it returns false, then reset(); execute() does all of this at
 * once. Failures are thrown as DatabaseError.
 */
#include "storage/database/Statement.h"

#include "storage/database/Connection.h"

#include <sqlite3.h>

#include <utility>

namespace {

// True when only white space and SQL comments remain from `from` on.
bool onlyTrivia(const QByteArray &utf8, int from)
{
    int i = from;
    const int n = int(utf8.size());
    while (i < n) {
        const char c = utf8.at(i);
        // A semicolon counts as trivia, so "SELECT 1;; -- done" is still a single statement.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ';') {
            ++i;
        } else if (c == '-' && i + 1 < n && utf8.at(i + 1) == '-') {
            while (i < n && utf8.at(i) != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && utf8.at(i + 1) == '*') {
            // A comment that is never closed extends to the end of the text, so nothing else can
            // follow it.
            const int end = int(utf8.indexOf("*/", i + 2));
            if (end < 0)
                return true;
            i = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

Statement::Statement(Connection &connection, const QString &sql)
    : m_connection(&connection)
{
    const QByteArray utf8 = sql.toUtf8();
    int tail = 0;
    prepare(utf8, 0, &tail);
    // SQLite reports success but makes no handle when the text is empty or holds only comments.
    if (!m_handle)
        throw DatabaseError{SQLITE_MISUSE, QStringLiteral("no SQL statement to prepare"), sql};
    if (!onlyTrivia(utf8, tail)) {
        // No destructor runs for an object whose constructor throws.
        sqlite3_finalize(std::exchange(m_handle, nullptr));
        throw DatabaseError{SQLITE_MISUSE, QStringLiteral("more than one SQL statement; use executeScript"), sql};
    }
}

// For text that may hold several statements: what follows the first one is not checked, and
// `tailOffset` receives where it begins. The handle stays null when only trivia was left.
Statement::Statement(Connection &connection, const QByteArray &utf8, int offset, int *tailOffset)
    : m_connection(&connection)
{
    prepare(utf8, offset, tailOffset);
}

void Statement::prepare(const QByteArray &utf8, int offset, int *tailOffset)
{
    Connection &c = *m_connection;
    const char *start = utf8.constData() + offset;
    const char *tail = nullptr;

    // The previous value is put back afterwards, so a preparation nested inside another leaves the
    // outer one registered. That happens before the error branch, which throws.
    Statement *const outer = std::exchange(c.m_preparing, this);
    const int rc = sqlite3_prepare_v3(c.m_db, start, int(utf8.size() - offset), SQLITE_PREPARE_PERSISTENT,
                                      &m_handle, &tail);
    c.m_preparing = outer;

    if (rc != SQLITE_OK) {
        const DatabaseError error = c.lastError(rc, QString::fromUtf8(start).trimmed());
        sqlite3_finalize(m_handle);
        m_handle = nullptr;
        throw error;
    }
    *tailOffset = tail ? int(tail - utf8.constData()) : int(utf8.size());
    m_sql = QString::fromUtf8(start, *tailOffset - offset).trimmed();

    try {
        // Has to follow the compilation, during which m_writtenTables is filled.
        for (const QString &table : std::as_const(m_writtenTables)) {
            if (c.isInvisibleToUpdateHook(table))
                m_unhookedWrites.insert(table);
        }
    } catch (...) {
        sqlite3_finalize(std::exchange(m_handle, nullptr));
        throw;
    }
}

Statement::~Statement()
{
    // Does nothing for a null handle, which is what a moved-from statement has.
    sqlite3_finalize(m_handle);
}

// The column list and m_inUse are not taken over: the list is built again on demand, and the new
// object starts unleased. A Row made earlier still points to the old object.
Statement::Statement(Statement &&other) noexcept
    : m_connection(other.m_connection),
      m_handle(std::exchange(other.m_handle, nullptr)),
      m_sql(std::move(other.m_sql)),
      m_readTables(std::move(other.m_readTables)),
      m_writtenTables(std::move(other.m_writtenTables)),
      m_unhookedWrites(std::move(other.m_unhookedWrites)),
      m_started(other.m_started)
{
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_handle);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_handle);
}

QString Statement::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(m_handle, index));
}

void Statement::setArguments(const QList<DatabaseValue> &arguments)
{
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    reset();
    sqlite3_clear_bindings(m_handle);
    // The count is the highest parameter number, so a statement whose sole parameter is ?3 takes
    // three values. On a mismatch the old bindings are already gone.
    if (arguments.size() != parameterCount()) {
        throw DatabaseError{SQLITE_RANGE,
                            QStringLiteral("the statement takes %1 arguments, %2 given")
                                .arg(parameterCount())
                                .arg(arguments.size()),
                            m_sql};
    }
    for (int i = 0; i < arguments.size(); ++i)
        bind(i + 1, arguments.at(i));
}

void Statement::bind(int index, const DatabaseValue &value)
{
    const DatabaseValue::Storage &v = value.storage();
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(v)) {
        rc = sqlite3_bind_null(m_handle, index);
    } else if (const auto *i = std::get_if<qint64>(&v)) {
        rc = sqlite3_bind_int64(m_handle, index, *i);
    } else if (const auto *d = std::get_if<double>(&v)) {
        rc = sqlite3_bind_double(m_handle, index, *d);
    } else if (const auto *s = std::get_if<QString>(&v)) {
        const QByteArray utf8 = s->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since `utf8` is gone at the end of this
        // block. A null QString binds empty text, not NULL.
        rc = sqlite3_bind_text64(m_handle, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto *b = std::get_if<QByteArray>(&v)) {
        // A null pointer would bind NULL: an empty blob stays an empty blob.
        rc = b->isEmpty() ? sqlite3_bind_zeroblob(m_handle, index, 0)
                          : sqlite3_bind_blob64(m_handle, index, b->constData(), sqlite3_uint64(b->size()),
                                                SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        throw m_connection->lastError(rc, m_sql);
}

bool Statement::step()
{
    Connection &c = *m_connection;
    // The tables read are added once per run, at the first step after a reset, and only if the
    // Connection is recording by then.
    if (!m_started && c.m_recordingRegion)
        c.m_region.unite(m_readTables);
    m_started = true;

    // The total also counts rows changed by triggers and foreign key actions. Comparing it around
    // this one step tells didStep() whether the step changed anything, even if it failed.
    const sqlite3_int64 before = sqlite3_total_changes64(c.m_db);
    const int rc = sqlite3_step(m_handle);
    c.didStep(*this, sqlite3_total_changes64(c.m_db) != before);

    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Taken before reset(), because later calls on the connection can replace its error message.
    const DatabaseError error = c.lastError(rc, m_sql);
    reset();
    throw error;
}

void Statement::reset()
{
    // The result is ignored: sqlite3_reset repeats the error of the last step, which step() has
    // thrown already.
    sqlite3_reset(m_handle);
    m_started = false;
    // SQLite may compile the statement anew after a schema change, and the columns may then
    // differ.
    m_columnIndexBuilt = false;
}

void Statement::execute(const QList<DatabaseValue> &arguments)
{
    setArguments(arguments);
    // Rows the statement returns are passed over. If a step fails, step() has reset the statement
    // before it throws, so the reset below is needed only after success.
    while (step()) {
    }
    reset();
}

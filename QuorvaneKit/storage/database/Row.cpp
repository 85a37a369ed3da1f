/*
 * Reads typed values out of the row a Statement currently stands on. The accessors that take a
 * name turn it into an index through indexOf() and go on to those that take an index, which check
 * the range and SQLite's storage type before they fetch anything. A Row holds just a pointer to
 * its Statement, and the list of column names is kept there too, so that successive rows share it.
 */
#include "storage/database/Row.h"

#include "records/DatabaseError.h"
#include "storage/database/Statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

int Row::columnCount() const
{
    return m_statement->columnCount();
}

QString Row::columnName(int index) const
{
    return m_statement->columnName(checkedIndex(index));
}

// Builds the list of names at the first lookup after a reset and searches it linearly. For the
// columns "Id", "name", "ID" it holds id at 0 and name at 1; the second "id" is skipped, so the
// leftmost column wins.
int Row::columnIndex(const QString &name) const
{
    const Statement &s = *m_statement;
    if (!s.m_columnIndexBuilt) {
        s.m_columnIndex.clear();
        const int count = s.columnCount();
        for (int i = 0; i < count; ++i) {
            const QString key = s.columnName(i).toLower();
            const bool seen = std::any_of(s.m_columnIndex.cbegin(), s.m_columnIndex.cend(),
                                          [&key](const auto &column) { return column.first == key; });
            if (!seen)
                s.m_columnIndex.append({key, i});
        }
        s.m_columnIndexBuilt = true;
    }
    // Every field of every fetched row is read by name: a name as the query spells it
    // (lower case, as nearly always) is matched without hashing or converting it.
    const auto find = [&s](const QString &key) {
        for (const auto &column : s.m_columnIndex)
            if (column.first == key)
                return column.second;
        return -1;
    };
    // The keys are lower case, so "ID" fails the first search and is found by the second as "id".
    // A name the row does not have costs both searches.
    const int index = find(name);
    return index >= 0 ? index : find(name.toLower());
}

int Row::indexOf(const QString &name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        throw DatabaseError{SQLITE_RANGE, QStringLiteral("the row has no column named \"%1\"").arg(name),
                            m_statement->sql()};
    return index;
}

// SQLite leaves the result undefined for a column index out of range, so the accessors pass theirs
// through here before the first read.
int Row::checkedIndex(int index) const
{
    if (index < 0 || index >= m_statement->columnCount())
        throw DatabaseError{SQLITE_RANGE, QStringLiteral("the row has no column %1").arg(index), m_statement->sql()};
    return index;
}

void Row::throwMismatch(int index, const char *wanted) const
{
    // Indexed by SQLite's type codes, which run from 1 (INTEGER) to 5 (NULL); hence the empty
    // first entry.
    static const char *const typeNames[] = {"", "INTEGER", "REAL", "TEXT", "BLOB", "NULL"};
    const int type = sqlite3_column_type(m_statement->handle(), index);
    throw DatabaseError{SQLITE_MISMATCH,
                        QStringLiteral("column \"%1\" holds %2, not %3")
                            .arg(m_statement->columnName(index), QLatin1String(typeNames[type]),
                                 QLatin1String(wanted)),
                        m_statement->sql()};
}

bool Row::isNull(int index) const
{
    return sqlite3_column_type(m_statement->handle(), checkedIndex(index)) == SQLITE_NULL;
}

QString Row::text(int index) const
{
    sqlite3_stmt *h = m_statement->handle();
    // The type is asked before the value, because sqlite3_column_text would turn a number into
    // text instead of failing.
    if (sqlite3_column_type(h, checkedIndex(index)) != SQLITE_TEXT)
        throwMismatch(index, "TEXT");
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(h, index));
    // The byte count is asked after the text, so it measures the UTF-8 form, and text with an
    // embedded NUL keeps its full length.
    return QString::fromUtf8(data, sqlite3_column_bytes(h, index));
}

std::optional<QString> Row::optionalText(int index) const
{
    // Just NULL gives nullopt; a value of another type still throws in text().
    if (isNull(index))
        return std::nullopt;
    return text(index);
}

qint64 Row::int64(int index) const
{
    sqlite3_stmt *h = m_statement->handle();
    switch (sqlite3_column_type(h, checkedIndex(index))) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(h, index);
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(h, index);
        // The upper bound is 2^63, one more than qint64 can hold, and so is excluded. 3.0 gives 3,
        // while 3.5 and 9223372036854775808.0 leave the switch and throw.
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return qint64(d);
        break;
    }
    default:
        break;
    }
    throwMismatch(index, "INTEGER");
}

std::optional<qint64> Row::optionalInt64(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return int64(index);
}

double Row::real(int index) const
{
    sqlite3_stmt *h = m_statement->handle();
    const int type = sqlite3_column_type(h, checkedIndex(index));
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        throwMismatch(index, "REAL");
    // An INTEGER is converted by SQLite; beyond 2^53 it may be rounded to the nearest double.
    return sqlite3_column_double(h, index);
}

std::optional<double> Row::optionalReal(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return real(index);
}

QByteArray Row::blob(int index) const
{
    sqlite3_stmt *h = m_statement->handle();
    const int type = sqlite3_column_type(h, checkedIndex(index));
    if (type == SQLITE_BLOB) {
        const void *data = sqlite3_column_blob(h, index);
        const int size = sqlite3_column_bytes(h, index);
        // SQLite returns a null pointer for a blob of length zero; QByteArray("") keeps the result
        // empty but not null, apart from a default QByteArray.
        return size > 0 ? QByteArray(static_cast<const char *>(data), size) : QByteArray("");
    }
    if (type == SQLITE_TEXT) {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(h, index));
        return QByteArray(data, sqlite3_column_bytes(h, index));
    }
    throwMismatch(index, "BLOB");
}

std::optional<QByteArray> Row::optionalBlob(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return blob(index);
}

/*
 * Stores, reads, changes and deletes snippets with plain SQL on the `snippet` table. Each method
 * hands a lambda to the database's pool, through write() when rows change and read() otherwise,
 * and the lambda works on the Connection it is given. insert() and update() both pass the group
 * through normalizedGroup(), so a blank group is kept as NULL, and all() sorts such snippets
 * together.
 */
#include "storage/SnippetRepository.h"

#include "storage/ClipDatabase.h"
#include "storage/database/Connection.h"
#include "storage/database/Row.h"

#include <sqlite3.h>

namespace {

// Gives "no group" a single stored form: "  Work\n" becomes "Work", while "   " becomes none and
// is bound as NULL. White space inside the name stays.
std::optional<QString> normalizedGroup(const std::optional<QString> &groupName)
{
    if (!groupName)
        return std::nullopt;
    const QString trimmed = groupName->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Reads the columns id, title, body, group_name and created_at by name; throws
// DatabaseError when one is missing or a required one is NULL.
SnippetRecord snippetFromRow(const Row &row)
{
    return SnippetRecord{row.int64(QStringLiteral("id")), row.text(QStringLiteral("title")),
                         row.text(QStringLiteral("body")), row.optionalText(QStringLiteral("group_name")),
                         row.real(QStringLiteral("created_at"))};
}

// Shared by insert() and fetch(); the static string is built once, so the returned reference stays
// valid.
const QString &selectByID()
{
    static const QString sql = QStringLiteral("SELECT * FROM snippet WHERE id = ?");
    return sql;
}

} // namespace

SnippetRecord SnippetRepository::insert(const QString &title, const QString &body,
                                        const std::optional<QString> &groupName, const QDateTime &createdAt) const
{
    return m_database->pool().write([&](Connection &connection) {
        // The time is stored as seconds with a fraction: 1500 ms since the epoch becomes 1.5.
        connection.execute(
            QStringLiteral("INSERT INTO snippet(title, body, group_name, created_at) VALUES (?, ?, ?, ?)"),
            {title, body, normalizedGroup(groupName), double(createdAt.toMSecsSinceEpoch()) / 1000.0});
        // The row id belongs to the connection's latest insert, so it is read on the same
        // connection before anything else is inserted there.
        const std::optional<SnippetRecord> stored =
            connection.fetchOne(selectByID(), {connection.lastInsertRowId()}, &snippetFromRow);
        if (!stored)
            throw DatabaseError{SQLITE_NOTFOUND, QStringLiteral("the inserted snippet cannot be read back"), selectByID()};
        return *stored;
    });
}

QList<SnippetRecord> SnippetRepository::all() const
{
    return m_database->pool().read([](Connection &connection) {
        // COALESCE turns a NULL group into '', which sorts before every non-empty name. NOCASE
        // folds ASCII letters only, and the id settles the order of equal titles.
        return connection.fetchAll(QStringLiteral("SELECT * FROM snippet ORDER BY COALESCE(group_name, '') "
                                                  "COLLATE NOCASE, title COLLATE NOCASE, id"),
                                   {}, &snippetFromRow);
    });
}

std::optional<SnippetRecord> SnippetRepository::fetch(qint64 id) const
{
    return m_database->pool().read(
        [&](Connection &connection) { return connection.fetchOne(selectByID(), {id}, &snippetFromRow); });
}

bool SnippetRepository::update(qint64 id, const QString &title, const QString &body,
                               const std::optional<QString> &groupName) const
{
    return m_database->pool().write([&](Connection &connection) {
        connection.execute(QStringLiteral("UPDATE snippet SET title = ?, body = ?, group_name = ? WHERE id = ?"),
                           {title, body, normalizedGroup(groupName), id});
        // SQLite counts the rows matched by WHERE, so saving unchanged values still answers true.
        return connection.changes() > 0;
    });
}

bool SnippetRepository::deleteSnippet(qint64 id) const
{
    return m_database->pool().write([&](Connection &connection) {
        connection.execute(QStringLiteral("DELETE FROM snippet WHERE id = ?"), {id});
        return connection.changes() > 0;
    });
}

qint64 SnippetRepository::count() const
{
    return m_database->pool().read([](Connection &connection) {
        // COUNT(*) yields one row even for an empty table; value_or() only unwraps the optional.
        return connection.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM snippet")).value_or(0);
    });
}

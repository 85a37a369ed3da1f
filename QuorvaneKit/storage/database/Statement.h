#pragma once

#include "storage/database/DatabaseValue.h"
#include "storage/database/Row.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

struct sqlite3_stmt;
class Connection;

// One prepared SQL statement on a connection (a single statement; trailing text other
// than white space and comments is an error). Finalized when destroyed.
class Statement
{
public:
    Statement(Connection &connection, const QString &sql);
    ~Statement();

    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    const QString &sql() const { return m_sql; }
    Connection &connection() const { return *m_connection; }
    sqlite3_stmt *handle() const { return m_handle; }

    int parameterCount() const;
    int columnCount() const;
    QString columnName(int index) const;

    // Resets the statement and binds exactly `parameterCount()` values, in order.
    void setArguments(const QList<DatabaseValue> &arguments);
    // Binds one value; `index` counts from 1 as in SQL.
    void bind(int index, const DatabaseValue &value);

    // Advances to the next row: true when a row is available, false when done.
    bool step();
    Row row() const { return Row(*this); }
    // Back to the start, bindings kept.
    void reset();
    // setArguments, then steps to the end, then resets.
    void execute(const QList<DatabaseValue> &arguments = {});

private:
    friend class Connection;
    friend class Row;

    Statement(Connection &connection, const QByteArray &utf8, int offset, int *tailOffset);
    void prepare(const QByteArray &utf8, int offset, int *tailOffset);

    Connection *m_connection;
    sqlite3_stmt *m_handle = nullptr;
    QString m_sql;
    // Tables (lower case) the statement reads, and may change, as seen while preparing it.
    QSet<QString> m_readTables;
    QSet<QString> m_writtenTables;
    // Written tables whose changes the update hook may not report (virtual tables,
    // tables without row id, tables a DELETE may empty at once): counted as changed
    // whenever the statement changed rows.
    QSet<QString> m_unhookedWrites;
    bool m_started = false;  // stepped since the last reset
    bool m_inUse = false;    // leased by a Connection helper
    // Each distinct column name (lower case) with its first index, in column order.
    mutable QList<std::pair<QString, int>> m_columnIndex;
    mutable bool m_columnIndexBuilt = false;
};

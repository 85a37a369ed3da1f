/*
 * Keeps an ordered list of migrations in memory and brings a database file up to date with it
 * through the pool's writer. What has run is recorded in a table of the file itself, so migrate
 * can be called again and skips the recorded ones. Registration has to come first, since migrate
 * walks the list as it stands.
 */
#include "storage/database/DatabaseMigrator.h"

#include "storage/database/DatabasePool.h"

#include <sqlite3.h>

QString DatabaseMigrator::bookkeepingTable()
{
    return QStringLiteral("schema_migrations");
}

void DatabaseMigrator::registerMigration(const QString &identifier, std::function<void(Connection &)> migrate)
{
    // Without this check the second of two equal names would be skipped for good, as the first
    // one's row already stands for it.
    if (identifiers().contains(identifier)) {
        throw DatabaseError{SQLITE_MISUSE, QStringLiteral("migration \"%1\" is registered twice").arg(identifier),
                            {}};
    }
    m_migrations.append({identifier, std::move(migrate)});
}

QStringList DatabaseMigrator::identifiers() const
{
    QStringList result;
    for (const Migration &migration : m_migrations)
        result.append(migration.identifier);
    return result;
}

void DatabaseMigrator::migrate(DatabasePool &pool) const
{
    const QString table = bookkeepingTable();
    pool.write([&](Connection &db) {
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (identifier TEXT NOT NULL PRIMARY KEY)").arg(table));
    });
    const QString isApplied = QStringLiteral("SELECT 1 FROM %1 WHERE identifier = ?").arg(table);
    const QString record = QStringLiteral("INSERT INTO %1 (identifier) VALUES (?)").arg(table);
    for (const Migration &migration : m_migrations) {
        pool.write([&](Connection &db) {
            // Checked under the write lock, so two processes never both apply one.
            if (db.fetchInt64(isApplied, {migration.identifier}))
                return;
            migration.migrate(db);
            db.execute(record, {migration.identifier});
        });
    }
}

QStringList DatabaseMigrator::appliedIdentifiers(Connection &connection)
{
    const QString table = bookkeepingTable();
    // Selecting from a missing table would fail, so its presence is tested first.
    if (!connection.fetchInt64(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?"), {table}))
        return {};
    // The rowid grows as rows are inserted, which gives the order of application instead of the
    // alphabetical one of the key.
    return connection.fetchAll(QStringLiteral("SELECT identifier FROM %1 ORDER BY rowid").arg(table), {},
                               [](const Row &row) { return row.text(0); });
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Connection;
class DatabasePool;

// Named schema migrations, applied in the order they were registered. Each migration
// not yet recorded runs in a write transaction of its own, together with recording its
// identifier; a failing migration rolls back and its error propagates, while the ones
// before it stay applied. A migration runs at most once per database file.
class DatabaseMigrator
{
public:
    // The bookkeeping table ("schema_migrations"): one row per applied migration, in a
    // single `identifier TEXT NOT NULL PRIMARY KEY` column, created when missing.
    static QString bookkeepingTable();

    // A second registration of the same identifier is a programming error and throws.
    void registerMigration(const QString &identifier, std::function<void(Connection &)> migrate);

    QStringList identifiers() const;
    void migrate(DatabasePool &pool) const;

    // The identifiers recorded in the file (empty when it was never migrated).
    static QStringList appliedIdentifiers(Connection &connection);

private:
    struct Migration
    {
        QString identifier;
        std::function<void(Connection &)> migrate;
    };
    QList<Migration> m_migrations;
};

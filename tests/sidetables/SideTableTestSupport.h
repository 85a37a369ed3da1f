#pragma once

#include "storage/ClipDatabase.h"
#include "storage/database/Connection.h"
#include "records/DatabaseError.h"

#include <QString>

#include <functional>

// Runs `operation` while this thread already holds the store's write: the pool refuses
// a second write on the same thread, so this answers whether the operation opened one.
inline bool opensWrite(ClipDatabase &database, const std::function<void()> &operation)
{
    bool refused = false;
    database.pool().write([&](Connection &) {
        try {
            operation();
        } catch (const DatabaseError &) {
            refused = true;
        }
    });
    return refused;
}

// Makes every insert of `value` into `table`.`column` fail, to see a write roll back.
inline void failInsertsOf(ClipDatabase &database, const QString &table, const QString &column, const QString &value)
{
    database.pool().write([&](Connection &connection) {
        connection.execute(QStringLiteral("CREATE TRIGGER test_fail BEFORE INSERT ON %1 WHEN new.%2 = '%3' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                               .arg(table, column, value));
    });
}

inline void allowAllInserts(ClipDatabase &database)
{
    database.pool().write([](Connection &connection) { connection.execute(QStringLiteral("DROP TRIGGER test_fail")); });
}

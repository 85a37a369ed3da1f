#pragma once

#include <QList>
#include <QString>

#include <functional>

class Connection;

// How a DatabasePool opens its connections.
struct DatabaseConfiguration
{
    // Reader connections, opened when first needed.
    int maximumReaderCount = 5;
    // The SQLite VFS to open the file through; empty for SQLite's default.
    QString vfsName;
    // How long a connection waits for a lock held by another connection (a busy
    // checkpoint, another process) before it fails with SQLITE_BUSY.
    int busyTimeoutMilliseconds = 5000;
    // Run in order on every connection the pool opens, before any other statement,
    // on whatever thread opens it. A step that throws makes the open fail.
    QList<std::function<void(Connection &)>> preparationSteps;
};

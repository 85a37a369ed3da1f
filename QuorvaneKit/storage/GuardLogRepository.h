#pragma once

#include "guard/GuardLogEntry.h"

#include <QDateTime>
#include <QList>

class ClipDatabase;
class Connection;

// The guard log in the encrypted store: when, which rule or drop reason, from which
// application; never clip content. Only the newest `maxEntries` entries (by insertion)
// are kept. Every failure throws DatabaseError.
class GuardLogRepository
{
public:
    static constexpr qint64 maxEntries = 1000;

    explicit GuardLogRepository(ClipDatabase &database) : m_database(&database) {}

    // Inside the caller's write transaction: inserts the entries in order, then trims the
    // table to the newest `maxEntries` rows (also for an empty list).
    static void insertEntries(Connection &connection, const QList<GuardLogEntry> &entries);

    // insertEntries in a write of its own; an empty list opens no write at all.
    void record(const QList<GuardLogEntry> &entries) const;
    void append(const GuardLogEntry &entry) const;

    // Newest first by insertion, not by date.
    QList<GuardLogEntry> recent(qint64 limit) const;
    qint64 count() const;
    // Entries dated at or after `date`.
    qint64 countSince(const QDateTime &date) const;
    void clear() const;

private:
    ClipDatabase *m_database;
};

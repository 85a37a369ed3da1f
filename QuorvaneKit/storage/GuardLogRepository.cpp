/*
 * Appends guard events to the guard_log table and reads them back. Times are stored as fractional
 * seconds since 1970 and come back in UTC. Row ids stand for the order of insertion, which
 * trimming and recent() follow, while countSince() goes by the stored time. Single entries pass
 * from append() through record() to insertEntries(), which trims in the same transaction.
 */
#include "storage/GuardLogRepository.h"

#include "storage/ClipDatabase.h"
#include "storage/database/Connection.h"

#include <cmath>

namespace {

double secondsSince1970(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime dateFromSeconds(double seconds)
{
    // Rounding absorbs the binary error of the fraction: 1235 ms is stored as 1.235, and a product
    // just below 1235 still gives 1235, where a plain cast would give 1234.
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

} // namespace

void GuardLogRepository::insertEntries(Connection &connection, const QList<GuardLogEntry> &entries)
{
    for (const GuardLogEntry &entry : entries) {
        connection.execute(QStringLiteral("INSERT INTO guard_log(at, rule, source_bundle) VALUES (?, ?, ?)"),
                           {secondsSince1970(entry.date), entry.ruleID, entry.sourceBundleID});
    }
    // One trim after the loop is enough: 1000 rows plus 3 new ones make 1003 for a moment, then
    // the three lowest ids go.
    connection.execute(
        QStringLiteral("DELETE FROM guard_log WHERE id NOT IN (SELECT id FROM guard_log ORDER BY id DESC LIMIT ?)"),
        {maxEntries});
}

void GuardLogRepository::record(const QList<GuardLogEntry> &entries) const
{
    if (entries.isEmpty())
        return;
    m_database->pool().write([&](Connection &connection) { insertEntries(connection, entries); });
}

void GuardLogRepository::append(const GuardLogEntry &entry) const
{
    record({entry});
}

QList<GuardLogEntry> GuardLogRepository::recent(qint64 limit) const
{
    return m_database->pool().read([&](Connection &connection) {
        return connection.fetchAll(
            QStringLiteral("SELECT at, rule, source_bundle FROM guard_log ORDER BY id DESC LIMIT ?"), {limit},
            [](const Row &row) {
                return GuardLogEntry{dateFromSeconds(row.real(0)), row.text(1), row.optionalText(2)};
            });
    });
}

qint64 GuardLogRepository::count() const
{
    return m_database->pool().read([](Connection &connection) {
        return connection.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM guard_log")).value_or(0);
    });
}

qint64 GuardLogRepository::countSince(const QDateTime &date) const
{
    return m_database->pool().read([&](Connection &connection) {
        // The bound is converted just like the stored times, so an entry of the very same
        // millisecond compares equal and is counted.
        return connection.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM guard_log WHERE at >= ?"),
                                     {secondsSince1970(date)})
            .value_or(0);
    });
}

void GuardLogRepository::clear() const
{
    m_database->pool().write([](Connection &connection) { connection.execute(QStringLiteral("DELETE FROM guard_log")); });
}

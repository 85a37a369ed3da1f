/*
 * Keeps a set of application identifiers in the excluded_app table and remembers in a meta row
 * whether the default list was ever written. Lookups run inside the pool's read and changes inside
 * its write, each through the connection handed to the lambda. Inserts go through addIfAbsent, so
 * the search for a case variant and the insert share one transaction. The meta row, not the number
 * of identifiers, decides about seeding, and resetToDefaults leaves that row alone.
 */
#include "storage/ExcludedAppRepository.h"

#include "storage/ClipDatabase.h"
#include "storage/database/Connection.h"

namespace {

// Spaces and tabs only: line breaks stay, as a lookup by an untrimmed identifier would.
QString trimmedOfSpaces(const QString &text)
{
    // A tab is a control character outside the space-separator category, so it needs its own test;
    // the category also takes in the no-break space.
    auto isSpace = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    // For " a\t" start stops at 1 and end drops from 3 to 2, leaving "a"; text of blanks only ends
    // with start equal to end and gives an empty string.
    while (start < end && isSpace(text.at(start)))
        ++start;
    while (end > start && isSpace(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

QString ExcludedAppRepository::seededKey()
{
    return QStringLiteral("excluded_apps_seeded");
}

QStringList ExcludedAppRepository::list() const
{
    return m_database->pool().read([](Connection &connection) {
        return QStringList(connection.fetchAll(
            QStringLiteral("SELECT bundle_id FROM excluded_app ORDER BY bundle_id COLLATE NOCASE"), {},
            [](const Row &row) { return row.text(0); }));
    });
}

bool ExcludedAppRepository::contains(const QString &bundleID) const
{
    const QString trimmed = trimmedOfSpaces(bundleID);
    return m_database->pool().read([&](Connection &connection) {
        return connection
                   .fetchInt64(QStringLiteral(
                                   "SELECT EXISTS(SELECT 1 FROM excluded_app WHERE bundle_id = ? COLLATE NOCASE)"),
                               {trimmed})
                   .value_or(0)
            != 0;
    });
}

void ExcludedAppRepository::add(const QString &bundleID) const
{
    const QString trimmed = bundleID.trimmed();
    if (trimmed.isEmpty())
        return;
    m_database->pool().write([&](Connection &connection) { addIfAbsent(connection, trimmed); });
}

void ExcludedAppRepository::remove(const QString &bundleID) const
{
    m_database->pool().write([&](Connection &connection) {
        connection.execute(QStringLiteral("DELETE FROM excluded_app WHERE bundle_id = ? COLLATE NOCASE"), {bundleID});
    });
}

void ExcludedAppRepository::resetToDefaults(const QStringList &bundleIDs) const
{
    m_database->pool().write([&](Connection &connection) {
        // With the table emptied first, addIfAbsent compares only within the new list: "A.b"
        // followed by "a.B" keeps "A.b".
        connection.execute(QStringLiteral("DELETE FROM excluded_app"));
        for (const QString &bundleID : bundleIDs) {
            const QString trimmed = bundleID.trimmed();
            if (!trimmed.isEmpty())
                addIfAbsent(connection, trimmed);
        }
    });
}

bool ExcludedAppRepository::seedDefaultsIfNeeded(const QStringList &bundleIDs) const
{
    return m_database->pool().write([&](Connection &connection) {
        // The mapper ignores the stored value, so a row under this key counts as seeded whatever
        // it holds.
        const bool seeded = connection
                                .fetchOne(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {seededKey()},
                                          [](const Row &) { return true; })
                                .has_value();
        if (seeded)
            return false;
        for (const QString &bundleID : bundleIDs)
            addIfAbsent(connection, bundleID);
        // Shares the transaction of the inserts above: if one of them fails, the flag is not kept
        // either and a later call can seed again.
        connection.execute(QStringLiteral("INSERT INTO meta(key, value) VALUES (?, '1')"), {seededKey()});
        return true;
    });
}

void ExcludedAppRepository::addIfAbsent(Connection &connection, const QString &bundleID)
{
    // NOCASE folds only the ASCII letters, so identifiers that differ in the case of an accented
    // letter count as different.
    const bool present =
        connection
            .fetchInt64(QStringLiteral("SELECT EXISTS(SELECT 1 FROM excluded_app WHERE bundle_id = ? COLLATE NOCASE)"),
                        {bundleID})
            .value_or(0)
        != 0;
    if (!present)
        connection.execute(QStringLiteral("INSERT INTO excluded_app(bundle_id) VALUES (?)"), {bundleID});
}

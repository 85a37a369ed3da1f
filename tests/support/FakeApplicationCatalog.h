/*
 * Answers both queries from one hash the test fills: entry() finds a single identifier,
 * installed() copies out all of them, in the hash's arbitrary order.
 */
#pragma once

#include "platform/ApplicationCatalog.h"

#include <QHash>

// Installed applications held in memory; counts the lookups.
class FakeApplicationCatalog : public ApplicationCatalog
{
public:
    QHash<QString, ApplicationEntry> entries;
    int lookups = 0;

    std::optional<ApplicationEntry> entry(const QString &identifier) override
    {
        // Counted before the search, so misses count too; installed() doesn't count.
        ++lookups;
        if (const auto found = entries.constFind(identifier); found != entries.constEnd())
            return *found;
        return std::nullopt;
    }

    QList<InstalledApplication> installed() const override
    {
        QList<InstalledApplication> result;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            result.append({it.key(), it.value()});
        return result;
    }
};

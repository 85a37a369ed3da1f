/*
 * Turns a guard decision into its log entries, each stamped with the caller's date and the input's
 * source application.
 */
#include "guard/GuardDecision.h"

QList<GuardLogEntry> GuardDecision::logEntries(const GuardInput &input, const QDateTime &date) const
{
    const auto entry = [&](const QString &ruleID) { return GuardLogEntry{date, ruleID, input.sourceBundleID}; };

    switch (kind) {
    case Case::drop:
        return {entry(reason.code())};
    case Case::storeSensitive:
        if (matches.isEmpty())
            return {entry(QStringLiteral("otp"))};
        // With matches present, a self-destructing clip logs exactly as a masked one: two matches
        // give two entries.
        [[fallthrough]];
    case Case::storeMasked: {
        QList<GuardLogEntry> entries;
        entries.reserve(matches.size());
        for (const SecretMatch &match : matches)
            entries.append(entry(match.ruleID));
        return entries;
    }
    case Case::store:
        return {};
    }
    return {};
}

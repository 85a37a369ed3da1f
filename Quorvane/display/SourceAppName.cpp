/*
 * Picks the first usable name in order of preference, trimming each candidate before testing it so
 * that whitespace alone does not count.
 */
#include "display/SourceAppName.h"

QString SourceAppName::choose(const std::optional<QString> &displayName,
                              const std::optional<QString> &bundleName,
                              const std::optional<QString> &fileDisplayName, const QString &bundleIdentifier)
{
    for (const std::optional<QString> &name : {displayName, bundleName}) {
        if (name && !name->trimmed().isEmpty())
            return name->trimmed();
    }
    if (fileDisplayName) {
        QString name = fileDisplayName->trimmed();
        if (name.toLower().endsWith(u".app"))
            name.chop(4);
        // Trimmed again because removing the suffix can expose a space: "Notes .app" becomes
        // "Notes".
        name = name.trimmed();
        if (!name.isEmpty())
            return name;
    }
    return bundleIdentifier;
}

/*
 * Ties each settings page to a fixed identity string and a translated sidebar title, and lists the
 * pages in the order the sidebar builds its entries. Lookup by string searches that list, so a
 * page left out of it can be neither shown in the sidebar nor found by its identity.
 */
#include "settings/SettingsPage.h"

#include <QCoreApplication>

namespace SettingsPages {

QList<SettingsPage> all()
{
    return {SettingsPage::general, SettingsPage::history, SettingsPage::privacy, SettingsPage::developer,
            SettingsPage::shortcuts, SettingsPage::permissions, SettingsPage::about};
}

QString rawValue(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general: return QStringLiteral("general");
    case SettingsPage::history: return QStringLiteral("history");
    case SettingsPage::privacy: return QStringLiteral("privacy");
    case SettingsPage::developer: return QStringLiteral("developer");
    case SettingsPage::shortcuts: return QStringLiteral("shortcuts");
    case SettingsPage::permissions: return QStringLiteral("permissions");
    case SettingsPage::about: return QStringLiteral("about");
    }
    // Only a value outside the enum gets here; with no default case, a compiler can warn when a
    // new page has no name.
    return {};
}

std::optional<SettingsPage> fromRawValue(const QString &raw)
{
    // The match is exact and case-sensitive: "history" gives the history page, while "History"
    // runs through the whole list and ends at nullopt.
    for (SettingsPage page : all()) {
        if (rawValue(page) == raw)
            return page;
    }
    return std::nullopt;
}

QString title(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general: return QCoreApplication::translate("Settings", "General");
    case SettingsPage::history: return QCoreApplication::translate("Settings", "History");
    case SettingsPage::privacy: return QCoreApplication::translate("Settings", "Privacy & Guard");
    case SettingsPage::developer: return QCoreApplication::translate("Settings", "Developer");
    case SettingsPage::shortcuts: return QCoreApplication::translate("Settings", "Shortcuts");
    case SettingsPage::permissions: return QCoreApplication::translate("Settings", "Permissions");
    case SettingsPage::about: return QCoreApplication::translate("Settings", "About");
    }
    return {};
}

} // namespace SettingsPages

#pragma once

#include <QList>
#include <QString>

#include <optional>

// The pages of the settings window, in sidebar order.
enum class SettingsPage { general, history, privacy, developer, shortcuts, permissions, about };

namespace SettingsPages {
// Every page, in sidebar order.
QList<SettingsPage> all();
// "general", "history", ...: the page's identity.
QString rawValue(SettingsPage page);
// Exactly the seven raw values give a page.
std::optional<SettingsPage> fromRawValue(const QString &raw);
// The sidebar title, translated.
QString title(SettingsPage page);
} // namespace SettingsPages

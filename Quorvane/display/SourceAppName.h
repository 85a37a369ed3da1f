#pragma once

#include <QString>

#include <optional>

// The display name of an application among the names the system offers.
namespace SourceAppName {

// The first of the display name, the untranslated name and the file display name
// (without a trailing ".app") that is not blank, else the identifier unchanged.
QString choose(const std::optional<QString> &displayName, const std::optional<QString> &bundleName,
               const std::optional<QString> &fileDisplayName, const QString &bundleIdentifier);

} // namespace SourceAppName

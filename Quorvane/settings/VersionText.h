#pragma once

#include <QString>

#include <optional>

// The version line of the sidebar footer and the About page:
// "Quorvane <version> · build <build>", with "?" for a part the build did not record.
QString versionText();
QString versionText(const std::optional<QString> &shortVersion, const std::optional<QString> &build);

/*
 * Builds the version line from two strings fixed at build time, with a question mark for a blank
 * one.
 */
#include "settings/VersionText.h"

// QUORVANE_BUILD_NUMBER, written at build time.
#include "BuildNumber.h"

namespace {

std::optional<QString> recorded(const char *value)
{
    // Trimmed before the test, so a value of spaces or a lone newline counts as not recorded.
    const QString text = QString::fromUtf8(value).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

QString versionText()
{
    return versionText(recorded(QUORVANE_VERSION), recorded(QUORVANE_BUILD_NUMBER));
}

QString versionText(const std::optional<QString> &shortVersion, const std::optional<QString> &build)
{
    return QStringLiteral("Quorvane %1 \u00B7 build %2")
        .arg(shortVersion.value_or(QStringLiteral("?")), build.value_or(QStringLiteral("?")));
}

#pragma once

#include <QString>

#include <optional>

// What the system says about an installed application: its names and its icon.
struct ApplicationEntry
{
    std::optional<QString> localizedName; // in the user's language
    std::optional<QString> name;          // untranslated
    QString icon;                         // an icon-theme name or an absolute file path; may be empty

    bool operator==(const ApplicationEntry &) const = default;
};

// The installed applications, by the identifier that clips record as their source
// (bundle identifier on macOS, desktop-entry id on Linux).
class ApplicationCatalog
{
public:
    virtual ~ApplicationCatalog() = default;

    // None when no application has the identifier. Reads the disk.
    virtual std::optional<ApplicationEntry> entry(const QString &identifier) = 0;
};

#pragma once

#include <QList>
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

// One application the user may pick, with the identifier it is known by.
struct InstalledApplication
{
    QString identifier;
    ApplicationEntry entry;

    bool operator==(const InstalledApplication &) const = default;
};

// The installed applications, by the identifier that clips record as their source
// (bundle identifier on macOS, desktop-entry id on Linux).
class ApplicationCatalog
{
public:
    virtual ~ApplicationCatalog() = default;

    // None when no application has the identifier. Reads the disk.
    virtual std::optional<ApplicationEntry> entry(const QString &identifier) = 0;

    // The applications a user may pick from, each once, in no particular order. Reads
    // the disk afresh and touches no state of the catalog, so it may run on any thread.
    virtual QList<InstalledApplication> installed() const = 0;
};

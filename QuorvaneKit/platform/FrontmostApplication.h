#pragma once

#include <QString>

#include <optional>

// The application in front, as the source of a copy. Its identifier is the bundle
// identifier on macOS and the desktop-entry id on Linux.
class FrontmostApplication
{
public:
    virtual ~FrontmostApplication() = default;

    // None when no application is in front or the session does not say which.
    virtual std::optional<QString> bundleIdentifier() = 0;
};

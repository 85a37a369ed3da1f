#pragma once

#include <functional>

// The colour scheme the desktop prefers for applications, where it states one.
class DesktopColorScheme
{
public:
    enum class Preference { none, dark, light };

    virtual ~DesktopColorScheme() = default;

    // None until the desktop has answered, and where it states no preference.
    virtual Preference preference() const = 0;

    // Called on the main thread when the desktop answers and when its preference changes.
    std::function<void(Preference)> onChange;
};

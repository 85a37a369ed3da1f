#pragma once

#include <QString>

#include <optional>

// The window a paste goes to: the one that was active when the panel or a menu opened.
// A window, not an application: one program may own many windows, and a keystroke
// meant for one must not land in another.
struct PasteTarget
{
    quint64 window = 0;                   // the X11 window id on Linux
    std::optional<QString> applicationId; // its application, for the log only

    bool operator==(const PasteTarget &) const = default;
};

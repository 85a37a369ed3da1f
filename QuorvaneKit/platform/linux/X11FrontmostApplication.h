#pragma once

#include "platform/FrontmostApplication.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/X11Connection.h"

#include <cstdint>

// The application of the window in _NET_ACTIVE_WINDOW (EWMH), named by its desktop-entry
// id: _GTK_APPLICATION_ID, then _KDE_NET_WM_DESKTOP_FILE, then the desktop entry that
// matches its WM_CLASS, then the WM_CLASS class itself. Uses a display connection of its
// own; without a display (or a window manager that says) there is no application.
class X11FrontmostApplication final : public FrontmostApplication
{
public:
    X11FrontmostApplication();
    explicit X11FrontmostApplication(DesktopEntryIndex entries);
    ~X11FrontmostApplication() override;

    X11FrontmostApplication(const X11FrontmostApplication &) = delete;
    X11FrontmostApplication &operator=(const X11FrontmostApplication &) = delete;

    std::optional<QString> bundleIdentifier() override;
    // The identifier of the application owning a window.
    std::optional<QString> bundleIdentifier(std::uint32_t window);

    // The active window, or 0.
    std::uint32_t activeWindow();

private:
    DesktopEntryIndex m_entries;
    X11Connection m_x11;
};

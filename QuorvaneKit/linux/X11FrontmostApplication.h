#pragma once

#include "platform/FrontmostApplication.h"
#include "linux/DesktopEntryIndex.h"
#include "linux/X11ReadingConnection.h"

#include <cstdint>
#include <memory>

// The application of the window in _NET_ACTIVE_WINDOW (EWMH), named by its desktop-entry
// id: _GTK_APPLICATION_ID, then _KDE_NET_WM_DESKTOP_FILE, then the desktop entry that
// matches its WM_CLASS, then the WM_CLASS class itself. Asks over the reading side's
// connection, in a turn of its own; without a display (or a window manager that says)
// there is no application.
class X11FrontmostApplication final : public FrontmostApplication
{
public:
    // On a connection of its own.
    X11FrontmostApplication();
    explicit X11FrontmostApplication(DesktopEntryIndex entries);
    explicit X11FrontmostApplication(std::shared_ptr<X11ReadingConnection> connection,
                                     DesktopEntryIndex entries = DesktopEntryIndex());
    ~X11FrontmostApplication() override;

    X11FrontmostApplication(const X11FrontmostApplication &) = delete;
    X11FrontmostApplication &operator=(const X11FrontmostApplication &) = delete;

    std::optional<QString> bundleIdentifier() override;
    // The identifier of the application owning a window.
    std::optional<QString> bundleIdentifier(std::uint32_t window);

    // The active window, or 0.
    std::uint32_t activeWindow();

    // The identifier of the application owning a window, asked over any connection.
    static std::optional<QString> identifierOf(X11Connection &x11, const DesktopEntryIndex &entries,
                                               std::uint32_t window);

private:
    DesktopEntryIndex m_entries;
    std::shared_ptr<X11ReadingConnection> m_connection;
};

#pragma once

#include "platform/TargetWindows.h"
#include "linux/DesktopEntryIndex.h"
#include "linux/X11EventPump.h"

#include <cstdint>
#include <memory>

// Paste targets among the X11 windows, through the window manager's EWMH hints: the
// window in _NET_ACTIVE_WINDOW, activated by a _NET_ACTIVE_WINDOW request as a pager
// sends it. Our own windows (by _NET_WM_PID or as Qt windows of this process), docks and
// the desktop are never targets. Talks over the GUI thread's connection, whose pump
// tells it of each change of _NET_ACTIVE_WINDOW on the root window.
class X11TargetWindows final : public TargetWindows
{
public:
    // On a connection of its own.
    X11TargetWindows();
    explicit X11TargetWindows(std::shared_ptr<X11EventPump> pump, DesktopEntryIndex entries = DesktopEntryIndex());
    ~X11TargetWindows() override;

    X11TargetWindows(const X11TargetWindows &) = delete;
    X11TargetWindows &operator=(const X11TargetWindows &) = delete;

    std::optional<PasteTarget> frontmostTarget() override;
    bool isFrontmost(const PasteTarget &target) override;
    bool exists(const PasteTarget &target) override;
    void activate(const PasteTarget &target) override;

private:
    std::uint32_t activeWindow();
    bool isOwnWindow(std::uint32_t window);
    void watchActiveWindow();

    std::shared_ptr<X11EventPump> m_pump;
    X11Connection &m_x11;
    int m_listener = -1;
    bool m_activeWindowChanged = false;
    DesktopEntryIndex m_entries;
};

#pragma once

#include "platform/TargetWindows.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11FrontmostApplication.h"

#include <cstdint>
#include <memory>

class QSocketNotifier;

// Paste targets among the X11 windows, through the window manager's EWMH hints: the
// window in _NET_ACTIVE_WINDOW, activated by a _NET_ACTIVE_WINDOW request as a pager
// sends it. Our own windows (by _NET_WM_PID or as Qt windows of this process), docks and
// the desktop are never targets. Uses a display connection of its own, and a second
// one that only listens for changes of _NET_ACTIVE_WINDOW on the root window (so no
// reply on the first can hold one of those events back).
class X11TargetWindows final : public TargetWindows
{
public:
    X11TargetWindows();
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
    void readActiveWindowEvents();

    X11Connection m_x11;
    X11Connection m_watch;
    std::unique_ptr<QSocketNotifier> m_notifier;
    X11FrontmostApplication m_applications;
};

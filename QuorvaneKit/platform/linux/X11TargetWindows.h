#pragma once

#include "platform/TargetWindows.h"
#include "platform/linux/X11FrontmostApplication.h"

#include <QByteArray>
#include <QHash>

#include <cstdint>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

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
    bool connect();
    std::uint32_t atom(const QByteArray &name);
    QByteArray property(std::uint32_t window, std::uint32_t property);
    QList<std::uint32_t> atomsOf(std::uint32_t window, std::uint32_t property);
    std::uint32_t activeWindow();
    bool isOwnWindow(std::uint32_t window);
    void watchActiveWindow();
    void readActiveWindowEvents();

    xcb_connection_t *m_connection = nullptr;
    xcb_connection_t *m_watch = nullptr;
    std::uint32_t m_watchAtom = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::uint32_t m_root = 0;
    QHash<QByteArray, std::uint32_t> m_atoms;
    X11FrontmostApplication m_applications;
};

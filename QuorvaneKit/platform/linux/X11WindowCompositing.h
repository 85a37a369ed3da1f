#pragma once

#include "platform/WindowCompositing.h"

#include <memory>

class QSocketNotifier;
struct _XDisplay;

// A compositing manager on X11 is the owner of the selection _NET_WM_CM_S<screen>.
// XFixes tells of each new owner and of an owner that goes away, on a display
// connection of its own watched from the main thread's event loop. Without a display
// or without XFixes it reports no compositing, once, and follows nothing.
class X11WindowCompositing final : public WindowCompositing
{
public:
    X11WindowCompositing();
    ~X11WindowCompositing() override;

    X11WindowCompositing(const X11WindowCompositing &) = delete;
    X11WindowCompositing &operator=(const X11WindowCompositing &) = delete;

    bool isActive() const override { return m_active; }

private:
    void readEvents();
    bool ownerPresent() const;

    _XDisplay *m_display = nullptr;
    unsigned long m_selection = 0;
    int m_xfixesEventBase = 0;
    bool m_active = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

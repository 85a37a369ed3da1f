#pragma once

#include "platform/WindowCompositing.h"
#include "linux/X11EventPump.h"

#include <cstdint>
#include <memory>

// A compositing manager on X11 is the owner of the selection _NET_WM_CM_S<screen>.
// XFixes tells of each new owner and of an owner that goes away, over the GUI thread's
// connection. Without a display or without XFixes it reports no compositing, once, and
// follows nothing.
class X11WindowCompositing final : public WindowCompositing
{
public:
    explicit X11WindowCompositing(std::shared_ptr<X11EventPump> pump);
    ~X11WindowCompositing() override;

    X11WindowCompositing(const X11WindowCompositing &) = delete;
    X11WindowCompositing &operator=(const X11WindowCompositing &) = delete;

    bool isActive() const override { return m_active; }

private:
    bool ownerPresent();

    std::shared_ptr<X11EventPump> m_pump;
    int m_listener = -1;
    std::uint32_t m_selection = 0;
    std::uint8_t m_xfixesFirstEvent = 0;
    bool m_heard = false;
    bool m_active = false;
};

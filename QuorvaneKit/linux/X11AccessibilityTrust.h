#pragma once

#include "platform/AccessibilityTrust.h"
#include "linux/X11EventPump.h"

#include <QByteArray>

#include <memory>
#include <optional>

// Trusted when the session is X11 (not XWayland under a Wayland session) and the
// display offers the XTEST extension that synthetic keystrokes go through. Neither can
// change while the program runs, so the answer is found once: over the GUI thread's
// connection when given one, else over a connection opened for the question.
class X11AccessibilityTrust final : public AccessibilityTrust
{
public:
    struct Session
    {
        QByteArray display;        // DISPLAY
        QByteArray sessionType;    // XDG_SESSION_TYPE
        QByteArray waylandDisplay; // WAYLAND_DISPLAY
    };

    // The session of this process's environment.
    X11AccessibilityTrust();
    explicit X11AccessibilityTrust(std::shared_ptr<X11EventPump> pump);
    explicit X11AccessibilityTrust(Session session);

    bool isTrusted() override;
    Obstacle obstacle() override;

    static Session currentSession();

private:
    // None when trusted.
    std::optional<Obstacle> check() const;

    Session m_session;
    std::shared_ptr<X11EventPump> m_pump;
    std::optional<std::optional<Obstacle>> m_obstacle;
};

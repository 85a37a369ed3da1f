/*
 * Decides whether synthetic keystrokes can work in this session by looking for the first obstacle
 * to them. isTrusted() and obstacle() share one cached result: whichever is called first runs
 * check(), and later calls reuse its answer, even a failure.
 */
#include "linux/X11AccessibilityTrust.h"

#include <QGuiApplication>

#include "linux/X11Reply.h"

#include <xcb/xcb.h>

#include <cstring>

namespace {

bool hasXTest(xcb_connection_t *connection)
{
    static const char name[] = "XTEST";
    X11Reply<xcb_query_extension_reply_t> reply(
        xcb_query_extension_reply(connection, xcb_query_extension(connection, std::strlen(name), name), nullptr));
    // No reply, as after a connection error, counts as no XTEST.
    return reply && reply->present;
}

} // namespace

X11AccessibilityTrust::X11AccessibilityTrust() : X11AccessibilityTrust(currentSession()) { }

X11AccessibilityTrust::X11AccessibilityTrust(std::shared_ptr<X11EventPump> pump)
    : m_session(currentSession()), m_pump(std::move(pump))
{
}

X11AccessibilityTrust::X11AccessibilityTrust(Session session) : m_session(std::move(session)) { }

X11AccessibilityTrust::Session X11AccessibilityTrust::currentSession()
{
    return {qgetenv("DISPLAY"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY")};
}

bool X11AccessibilityTrust::isTrusted()
{
    // The outer optional tells whether check() has run, the inner one whether it found an
    // obstacle; an empty inner value means trusted.
    if (!m_obstacle)
        m_obstacle = check();
    return !*m_obstacle;
}

AccessibilityTrust::Obstacle X11AccessibilityTrust::obstacle()
{
    if (!m_obstacle)
        m_obstacle = check();
    // A trusted session has no obstacle to report, so it answers unknown.
    return m_obstacle->value_or(Obstacle::unknown);
}

std::optional<AccessibilityTrust::Obstacle> X11AccessibilityTrust::check() const
{
    // Under Wayland, XTest reaches only XWayland's own windows, never the native ones.
    if (m_session.sessionType == "wayland" || !m_session.waylandDisplay.isEmpty())
        return Obstacle::waylandSession;
    if (m_session.display.isEmpty())
        return Obstacle::noDisplay;
    // Our clipboard must be the X11 one for a keystroke to paste what we wrote.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::platformName() != u"xcb")
        return Obstacle::noDisplay;
    // With a pump, its connection is used and own stays unopened; the session's display name then
    // only had to be non-empty.
    X11Connection own;
    X11Connection &x11 = m_pump ? m_pump->x11() : own;
    if (!m_pump)
        own.open(m_session.display);
    if (!x11.isOpen())
        return Obstacle::noDisplay;
    if (!hasXTest(x11.connection()))
        return Obstacle::noXTest;
    return std::nullopt;
}

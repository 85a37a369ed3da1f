/*
 * Tells whether keystrokes can be sent through XTest in this session, judging by environment
 * variables taken at construction and a brief test connection. check() stops at the first
 * obstacle, and isTrusted() and obstacle() share its stored result, so the test runs at most once
 * per object.
 */
#include "platform/linux/X11AccessibilityTrust.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

X11AccessibilityTrust::X11AccessibilityTrust() : X11AccessibilityTrust(currentSession()) { }

X11AccessibilityTrust::X11AccessibilityTrust(Session session) : m_session(std::move(session)) { }

X11AccessibilityTrust::Session X11AccessibilityTrust::currentSession()
{
    return {qgetenv("DISPLAY"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY")};
}

bool X11AccessibilityTrust::isTrusted()
{
    // The outer optional is empty until check() has run; the inner one is empty when nothing
    // stands in the way.
    if (!m_obstacle)
        m_obstacle = check();
    return !*m_obstacle;
}

AccessibilityTrust::Obstacle X11AccessibilityTrust::obstacle()
{
    if (!m_obstacle)
        m_obstacle = check();
    // Gives unknown when there is no obstacle too, so the answer means something only after
    // isTrusted() returned false.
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
    Display *display = XOpenDisplay(m_session.display.constData());
    if (!display)
        return Obstacle::noDisplay;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool hasXTest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    // Closed before the result is looked at, so neither outcome leaves the connection open.
    XCloseDisplay(display);
    if (!hasXTest)
        return Obstacle::noXTest;
    return std::nullopt;
}

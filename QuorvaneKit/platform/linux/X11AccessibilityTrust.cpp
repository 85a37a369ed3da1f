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

X11AccessibilityTrust::Lack X11AccessibilityTrust::lack()
{
    if (!m_lack)
        m_lack = check();
    return *m_lack;
}

bool X11AccessibilityTrust::isTrusted()
{
    return lack() == Lack::nothing;
}

QString X11AccessibilityTrust::untrustedReason()
{
    switch (lack()) {
    case Lack::nothing: return {};
    case Lack::waylandSession:
        return QCoreApplication::translate(
            "AccessibilityTrust",
            "This is a Wayland session, where Quorvane can’t press keys in other apps. Sign in to an X11 (Xorg) "
            "session to paste with Ctrl+Enter; until then a chosen clip is copied and you paste it yourself.");
    case Lack::noDisplay:
        return QCoreApplication::translate(
            "AccessibilityTrust",
            "Quorvane isn’t running on an X11 display (DISPLAY is not set), so it can’t press keys in other apps. "
            "Start it from your desktop session.");
    case Lack::otherClipboard:
        return QCoreApplication::translate(
            "AccessibilityTrust",
            "Quorvane isn’t using the X11 clipboard here, so a pasted keystroke would not paste its copy. Start it "
            "with QT_QPA_PLATFORM=xcb.");
    case Lack::unreachableDisplay:
        return QCoreApplication::translate("AccessibilityTrust",
                                           "The X11 display could not be opened, so Quorvane can’t press keys in "
                                           "other apps.");
    case Lack::noXTest:
        return QCoreApplication::translate(
            "AccessibilityTrust",
            "The X server doesn’t offer the XTEST extension, which Quorvane needs to press keys in other apps. "
            "Enable XTEST in the X server’s configuration and start Quorvane again.");
    }
    return {};
}

X11AccessibilityTrust::Lack X11AccessibilityTrust::check() const
{
    // Under Wayland, XTest reaches only XWayland's own windows, never the native ones.
    if (m_session.sessionType == "wayland" || !m_session.waylandDisplay.isEmpty())
        return Lack::waylandSession;
    if (m_session.display.isEmpty())
        return Lack::noDisplay;
    // Our clipboard must be the X11 one for a keystroke to paste what we wrote.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::platformName() != u"xcb")
        return Lack::otherClipboard;
    Display *display = XOpenDisplay(m_session.display.constData());
    if (!display)
        return Lack::unreachableDisplay;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool hasXTest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    XCloseDisplay(display);
    return hasXTest ? Lack::nothing : Lack::noXTest;
}

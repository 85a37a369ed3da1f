/*
 * Finds the window a paste should go to, checks later whether it still exists or is in front, and
 * asks the window manager to bring it back. Queries and requests go through the connection owned
 * by the shared event pump. The constructor also registers two callbacks there: one flags a change
 * of the active window, the other turns the flag into a single onActiveWindowChanged call.
 */
#include "linux/X11TargetWindows.h"

#include "linux/X11FrontmostApplication.h"
#include "linux/X11Reply.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <unistd.h>

X11TargetWindows::X11TargetWindows() : X11TargetWindows(std::make_shared<X11EventPump>()) { }

X11TargetWindows::X11TargetWindows(std::shared_ptr<X11EventPump> pump, DesktopEntryIndex entries)
    : m_pump(std::move(pump)), m_x11(m_pump->x11()), m_entries(std::move(entries))
{
    watchActiveWindow();
}

X11TargetWindows::~X11TargetWindows()
{
    // The callbacks capture this, and the shared pump may outlive the object, so they have to be
    // removed here.
    m_pump->remove(m_listener);
}

void X11TargetWindows::watchActiveWindow()
{
    if (!m_pump->isOpen())
        return;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // This mask replaces whatever this connection had selected on the root window before, so any
    // further event wanted there must be added to the same mask.
    xcb_change_window_attributes(m_x11.connection(), m_x11.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_x11.connection());
    const std::uint32_t root = m_x11.root();
    const std::uint32_t activeWindow = m_x11.atom(X11Connection::_NET_ACTIVE_WINDOW);
    m_listener = m_pump->listen(
        {[this, root, activeWindow](const xcb_generic_event_t &event) {
             // The top bit only marks events sent by another client, so it is masked off before
             // comparing the type.
             if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                 return;
             const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
             if (notify.window == root && notify.atom == activeWindow)
                 m_activeWindowChanged = true;
         },
         // One call for a run of changes.
         [this] {
             if (!m_activeWindowChanged)
                 return;
             // Cleared before the callback runs, so that a change flagged during it is kept for
             // the next call.
             m_activeWindowChanged = false;
             if (onActiveWindowChanged)
                 onActiveWindowChanged();
         }});
}

std::uint32_t X11TargetWindows::activeWindow()
{
    return m_x11.isOpen() ? m_x11.activeWindow() : std::uint32_t(XCB_WINDOW_NONE);
}

bool X11TargetWindows::isOwnWindow(std::uint32_t window)
{
    const QList<std::uint32_t> pid = m_x11.values32(window, m_x11.atom(X11Connection::_NET_WM_PID));
    if (!pid.isEmpty() && pid.first() == std::uint32_t(::getpid()))
        return true;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (QWindow *own : QGuiApplication::topLevelWindows()) {
            // winId() would create a native window for a QWindow that has none yet; testing
            // handle() first avoids that.
            if (own->handle() && own->winId() == window)
                return true;
        }
    }
    return false;
}

std::optional<PasteTarget> X11TargetWindows::frontmostTarget()
{
    const std::uint32_t window = activeWindow();
    if (window == XCB_WINDOW_NONE || isOwnWindow(window))
        return std::nullopt;
    const QList<std::uint32_t> types = m_x11.values32(window, m_x11.atom(X11Connection::_NET_WM_WINDOW_TYPE));
    if (types.contains(m_x11.atom(X11Connection::_NET_WM_WINDOW_TYPE_DOCK))
        || types.contains(m_x11.atom(X11Connection::_NET_WM_WINDOW_TYPE_DESKTOP)))
        return std::nullopt;
    return PasteTarget{window, X11FrontmostApplication::identifierOf(m_x11, m_entries, window)};
}

bool X11TargetWindows::isFrontmost(const PasteTarget &target)
{
    // Without the first test, an empty target would match when no window is active, since both are
    // 0.
    return target.window != XCB_WINDOW_NONE && activeWindow() == target.window;
}

bool X11TargetWindows::exists(const PasteTarget &target)
{
    // A value above 32 bits would be cut down by the cast below and could name a different window.
    if (target.window == XCB_WINDOW_NONE || target.window > UINT32_MAX || !m_x11.isOpen())
        return false;
    // A destroyed window makes the server answer with an error, which arrives here as a null
    // reply.
    X11Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        m_x11.connection(), xcb_get_window_attributes(m_x11.connection(), std::uint32_t(target.window)), nullptr));
    return reply != nullptr;
}

void X11TargetWindows::activate(const PasteTarget &target)
{
    if (target.window == XCB_WINDOW_NONE || target.window > UINT32_MAX || !m_x11.isOpen())
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = std::uint32_t(target.window);
    message.type = m_x11.atom(X11Connection::_NET_ACTIVE_WINDOW);
    message.data.data32[0] = 2; // source: a pager, which window managers obey without focus-stealing checks
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_WINDOW_NONE;
    // The request goes to the root window with the substructure masks because that is where the
    // window manager listens. Nothing waits for the outcome, so isFrontmost() has to tell whether
    // it worked.
    xcb_send_event(m_x11.connection(), 0, m_x11.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(m_x11.connection());
}

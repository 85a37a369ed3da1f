/*
 * Keeps a cached answer to whether the compositing selection of the X11 screen has an owner. The
 * constructor subscribes to XFixes selection events, asks for the owner once, and gives the pump
 * two callbacks. The first looks at events and only sets m_heard; the second asks the server again
 * and calls onChange when the answer differs from m_active. If the constructor returns early,
 * nothing is followed and the answer stays false.
 */
#include "linux/X11WindowCompositing.h"

#include "linux/X11Reply.h"

#include <QByteArray>

#include <xcb/xfixes.h>

X11WindowCompositing::X11WindowCompositing(std::shared_ptr<X11EventPump> pump) : m_pump(std::move(pump))
{
    if (!m_pump->isOpen())
        return;
    X11Connection &x11 = m_pump->x11();
    xcb_connection_t *connection = x11.connection();
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    // XFixes answers only a client that said which version it speaks.
    X11Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    if (!version)
        return;
    m_xfixesFirstEvent = xfixes->first_event;
    // Each screen has its own selection: on screen 0 the atom is _NET_WM_CM_S0.
    m_selection = x11.atom("_NET_WM_CM_S" + QByteArray::number(x11.screen()));
    xcb_xfixes_select_selection_input(connection, x11.root(), m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after the selection is watched, so a manager that starts in between is seen.
    m_active = ownerPresent();
    m_listener = m_pump->listen(
        {[this](const xcb_generic_event_t &event) {
             // The top bit of response_type only marks an event sent by another client, so it is
             // masked off. XFixes numbers its events from the base the server gave it.
             if ((event.response_type & 0x7f) != m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
                 return;
             if (reinterpret_cast<const xcb_xfixes_selection_notify_event_t &>(event).selection == m_selection)
                 m_heard = true;
         },
         [this] {
             if (!m_heard || !m_pump->isOpen())
                 return;
             m_heard = false;
             // The owner now, not the one an event names: a manager may have come and gone.
             const bool active = ownerPresent();
             if (active != m_active) {
                 m_active = active;
                 if (onChange)
                     onChange(active);
             }
         }});
}

X11WindowCompositing::~X11WindowCompositing()
{
    // Both callbacks capture this, so they must be gone before the members are. After an early
    // return in the constructor m_listener is still -1 here.
    m_pump->remove(m_listener);
}

bool X11WindowCompositing::ownerPresent()
{
    xcb_connection_t *connection = m_pump->x11().connection();
    X11Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection), nullptr));
    // A request that fails gives no reply and counts as no owner.
    return reply && reply->owner != XCB_WINDOW_NONE;
}

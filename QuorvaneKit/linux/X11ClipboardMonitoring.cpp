/*
 * Asks the X server behind the GUI application, in one blocking round trip, whether it offers
 * XFIXES.
 */
#include "linux/X11ClipboardMonitoring.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace X11ClipboardMonitoring {

bool canSeeChanges()
{
    // Null when the platform is not X11, which ends in false below.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return false;
    static const char name[] = "XFIXES";
    xcb_query_extension_reply_t *reply =
        xcb_query_extension_reply(connection, xcb_query_extension(connection, std::strlen(name), name), nullptr);
    const bool present = reply && reply->present;
    // xcb leaves the reply to the caller to free; free() accepts the null of a failed query.
    std::free(reply);
    return present;
}

} // namespace X11ClipboardMonitoring

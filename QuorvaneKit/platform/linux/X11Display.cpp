/*
 * Tries to connect to a named X11 display and words the reason when that fails; nullopt means the
 * connection worked.
 */
#include "platform/linux/X11Display.h"

#include <xcb/xcb.h>

std::optional<QString> X11Display::problem(const QByteArray &name)
{
    if (name.isEmpty())
        return QStringLiteral("no X11 display (DISPLAY is not set)");
    xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
    // xcb_connect() reports failure through the connection object, not by null. The error must be
    // read before the disconnect, which frees the object and is due after a failure too.
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    switch (error) {
    case 0:
        return std::nullopt;
    case XCB_CONN_CLOSED_PARSE_ERR:
        return QStringLiteral("no X11 display (DISPLAY=\"%1\" is not a display name)").arg(QString::fromLocal8Bit(name));
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("no X11 display (DISPLAY=\"%1\" names a screen the display does not have)")
            .arg(QString::fromLocal8Bit(name));
    default:
        return QStringLiteral("no X11 display (DISPLAY=\"%1\" does not answer or refuses the connection)")
            .arg(QString::fromLocal8Bit(name));
    }
}

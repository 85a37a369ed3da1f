#include "linux/X11Display.h"

#include <xcb/xcb.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// A display answers a new connection at once; one that has said nothing by then never will.
constexpr std::chrono::seconds answerDeadline{5};

} // namespace

std::optional<QString> X11Display::problem(const QByteArray &name)
{
    if (name.isEmpty())
        return QStringLiteral("no X11 display (DISPLAY is not set)");
    // xcb_connect has no deadline of its own, and a listener that accepts the connection
    // but never answers would hold it for ever: it runs on a thread of its own, left
    // behind when the deadline passes (the program then ends).
    auto outcome = std::make_shared<std::promise<int>>();
    std::future<int> error = outcome->get_future();
    std::thread([name, outcome] {
        xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
        const int error = xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        outcome->set_value(error);
    }).detach();
    const bool answered = error.wait_for(answerDeadline) == std::future_status::ready;
    switch (answered ? error.get() : XCB_CONN_ERROR) {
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

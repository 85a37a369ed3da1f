/*
 * Finds the window a paste should go to, checks on it later and asks the window manager to bring
 * it forward. Queries run over m_connection, which connect() opens on demand and reopens after an
 * error. A second connection, m_watch, is set up once by the constructor, and a socket notifier
 * turns its root window events into calls of onActiveWindowChanged. frontmostTarget() produces a
 * target; isFrontmost(), exists() and activate() take it back and ask the server afresh, as the
 * window may have closed or lost the focus since.
 */
#include "platform/linux/X11TargetWindows.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// For replies and events alike, which xcb allocates with malloc.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// In 4-byte units: at most 4096 bytes of a property are read.
constexpr std::uint32_t maxPropertyWords = 1024;

} // namespace

X11TargetWindows::X11TargetWindows()
{
    watchActiveWindow();
}

X11TargetWindows::~X11TargetWindows()
{
    // The notifier watches the descriptor of m_watch, so it must go before the disconnect closes
    // that descriptor.
    m_notifier.reset();
    if (m_watch)
        xcb_disconnect(m_watch);
    if (m_connection)
        xcb_disconnect(m_connection);
}

// On an early return m_watch stays null and changes of the active window are not announced; this
// is not tried again, but the queries still work.
void X11TargetWindows::watchActiveWindow()
{
    // A socket notifier needs the event dispatcher that comes with the application object.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !QCoreApplication::instance())
        return;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    static const QByteArray name = QByteArrayLiteral("_NET_ACTIVE_WINDOW");
    // Interned directly because atom() asks over m_connection, which is not open yet during
    // construction.
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr));
    if (!screens.rem || !atom) {
        xcb_disconnect(connection);
        return;
    }
    // The server keeps an event mask per client, so this choice does not disturb what the window
    // manager selected on the root window.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, screens.data->root, XCB_CW_EVENT_MASK, &mask);
    // Nothing else is sent on this connection, so without the flush the request could stay in
    // xcb's buffer and no event would arrive.
    xcb_flush(connection);
    m_watch = connection;
    m_watchAtom = atom->atom;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_watch), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { readActiveWindowEvents(); });
}

void X11TargetWindows::readActiveWindowEvents()
{
    bool changed = false;
    // The queue must be emptied: one read of the socket may bring in several events, and those
    // left queued would not wake the notifier again. Several changes in one batch lead to a single
    // callback.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_watch)}) {
        // The top bit marks events sent by another client; masking it makes 156 (128 + 28) count
        // as PropertyNotify, 28.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            continue;
        if (reinterpret_cast<const xcb_property_notify_event_t *>(event.get())->atom == m_watchAtom)
            changed = true;
    }
    // A lost connection would wake the notifier for ever.
    if (xcb_connection_has_error(m_watch))
        m_notifier->setEnabled(false);
    if (changed && onActiveWindowChanged)
        onActiveWindowChanged();
}

bool X11TargetWindows::connect()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        // Atom numbers are valid only for the server that issued them, so a new connection starts
        // with an empty cache.
        m_atoms.clear();
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks to the screen named by DISPLAY; rem is 0 afterwards if the server has fewer screens.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return false;
    }
    m_connection = connection;
    m_root = screens.data->root;
    return true;
}

std::uint32_t X11TargetWindows::atom(const QByteArray &name)
{
    if (const auto found = m_atoms.constFind(name); found != m_atoms.constEnd())
        return *found;
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, name.size(), name.constData()), nullptr));
    // A failed request is not cached, so the name is looked up again next time.
    if (!reply)
        return XCB_ATOM_NONE;
    m_atoms.insert(name, reply->atom);
    return reply->atom;
}

QByteArray X11TargetWindows::property(std::uint32_t window, std::uint32_t property)
{
    if (property == XCB_ATOM_NONE)
        return {};
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxPropertyWords),
        nullptr));
    // Only 32-bit items are accepted, which lets atomsOf() cut the bytes into whole words.
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32)
        return {};
    // The value's length in bytes (xcb multiplies the item count by the format already).
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// Reads a property as a list of 32-bit words, be they atoms, window ids or a process id: 12 bytes
// give 3 words. A missing property gives an empty list.
QList<std::uint32_t> X11TargetWindows::atomsOf(std::uint32_t window, std::uint32_t name)
{
    const QByteArray value = property(window, name);
    QList<std::uint32_t> words(value.size() / 4);
    // An empty list has no storage: memcpy must not see its null data().
    if (!words.isEmpty())
        std::memcpy(words.data(), value.constData(), words.size() * 4);
    return words;
}

std::uint32_t X11TargetWindows::activeWindow()
{
    if (!connect())
        return XCB_WINDOW_NONE;
    const QList<std::uint32_t> value = atomsOf(m_root, atom("_NET_ACTIVE_WINDOW"));
    return value.isEmpty() ? std::uint32_t(XCB_WINDOW_NONE) : value.first();
}

bool X11TargetWindows::isOwnWindow(std::uint32_t window)
{
    const QList<std::uint32_t> pid = atomsOf(window, atom("_NET_WM_PID"));
    // Not every window carries _NET_WM_PID, so the windows Qt knows are compared by id as well.
    if (!pid.isEmpty() && pid.first() == std::uint32_t(::getpid()))
        return true;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (QWindow *own : QGuiApplication::topLevelWindows()) {
            // handle() is tested first because winId() would create a native window for a QWindow
            // that has none yet.
            if (own->handle() && own->winId() == window)
                return true;
        }
    }
    return false;
}

// Gives no target when no window is active or the active one is ours, a dock or the desktop. A
// window without a type property passes as an ordinary one.
std::optional<PasteTarget> X11TargetWindows::frontmostTarget()
{
    const std::uint32_t window = activeWindow();
    if (window == XCB_WINDOW_NONE || isOwnWindow(window))
        return std::nullopt;
    const QList<std::uint32_t> types = atomsOf(window, atom("_NET_WM_WINDOW_TYPE"));
    if (types.contains(atom("_NET_WM_WINDOW_TYPE_DOCK")) || types.contains(atom("_NET_WM_WINDOW_TYPE_DESKTOP")))
        return std::nullopt;
    // The identifier may be missing; the window is still a valid target.
    return PasteTarget{window, m_applications.bundleIdentifier(window)};
}

bool X11TargetWindows::isFrontmost(const PasteTarget &target)
{
    // Without the first test, an empty target would equal the "no active window" answer, as both
    // are 0.
    return target.window != XCB_WINDOW_NONE && activeWindow() == target.window;
}

bool X11TargetWindows::exists(const PasteTarget &target)
{
    // The id must fit 32 bits before the cast below: 0x100000005 would be cut to 5 and name a
    // different window.
    if (target.window == XCB_WINDOW_NONE || target.window > UINT32_MAX || !connect())
        return false;
    XcbReply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, std::uint32_t(target.window)), nullptr));
    // The attributes themselves do not matter. For a window that is gone the server answers with
    // an error, which shows here as a null reply.
    return reply != nullptr;
}

// Only sends a request. The window manager acts on it later or not at all, so isFrontmost() has to
// tell whether it worked.
void X11TargetWindows::activate(const PasteTarget &target)
{
    if (target.window == XCB_WINDOW_NONE || target.window > UINT32_MAX || !connect())
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = std::uint32_t(target.window);
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // source: a pager, which window managers obey without focus-stealing checks
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_WINDOW_NONE;
    // Goes to the root window with the masks a window manager listens on there, not to the target
    // window itself.
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    // No reply is awaited that would push the message out, so it has to be flushed.
    xcb_flush(m_connection);
}

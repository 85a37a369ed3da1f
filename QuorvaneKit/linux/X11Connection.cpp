/*
 * Opens a display connection, through Xlib or plain xcb, and answers atom and window property
 * queries over it. open() works on local handles and stores them only once the screen is found and
 * the atom table has been read, so a failed attempt leaves the object closed. The queries block
 * for their replies and return an empty value or a zero when there is no usable connection. Two
 * caches, name to atom and atom to name, hold numbers that mean something to one server only, so
 * close() empties them before open() connects again.
 */
#include "linux/X11Connection.h"

#include "linux/X11Reply.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstring>

namespace {

// In the order of X11Connection::Atom.
constexpr const char *atomNames[] = {
    "CLIPBOARD",
    "INCR",
    "TARGETS",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_GTK_APPLICATION_ID",
    "_KDE_NET_WM_DESKTOP_FILE",
    "QUORVANE_SELECTION_0",
    "QUORVANE_SELECTION_1",
    "QUORVANE_SELECTION_2",
    "QUORVANE_SELECTION_3",
    "QUORVANE_SELECTION_4",
    "QUORVANE_SELECTION_5",
    "QUORVANE_SELECTION_6",
    "QUORVANE_SELECTION_7",
};
// Checks the count only: two names swapped against the enum would still compile, and each would
// then yield the other's atom.
static_assert(std::size(atomNames) == X11Connection::AtomCount);

// Counted in 4-byte units, the unit in which a property request gives its length: 1024 values are
// at most 4096 bytes.
constexpr std::uint32_t maxValues32 = 1024;

} // namespace

X11Connection::~X11Connection()
{
    close();
}

void X11Connection::close()
{
    // The Xlib display owns the xcb connection beneath it and closes it too, so exactly one of the
    // two calls may run.
    if (m_xlib)
        XCloseDisplay(m_xlib);
    else if (m_connection)
        xcb_disconnect(m_connection);
    // Back to the state before open(), so that a second close(), such as the destructor's after a
    // failed reopening, finds nothing to free.
    m_connection = nullptr;
    m_xlib = nullptr;
    m_root = 0;
    m_atoms.fill(XCB_ATOM_NONE);
    m_namedAtoms.clear();
    m_atomNames.clear();
}

bool X11Connection::isOpen() const
{
    // A broken connection keeps its pointer until the next close(), so a non-null m_connection
    // alone does not mean that requests can be sent.
    return m_connection && !xcb_connection_has_error(m_connection);
}

bool X11Connection::open(const QByteArray &display, bool withXlib)
{
    if (isOpen())
        return true;
    // The display went away: try a fresh connection; atoms belong to the old server.
    close();
    // An unset DISPLAY gets the same error as a malformed name; X11GlobalShortcut logs that code
    // as information and other failures as warnings.
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) {
        m_error = XCB_CONN_CLOSED_PARSE_ERR;
        return false;
    }
    int screenNumber = 0;
    const char *name = display.isEmpty() ? nullptr : display.constData();
    xcb_connection_t *connection = nullptr;
    Display *xlib = nullptr;
    if (withXlib) {
        // Xlib reports a failure only as null, so there is no finer error code to pass on.
        xlib = XOpenDisplay(name);
        if (!xlib) {
            m_error = XCB_CONN_ERROR;
            return false;
        }
        // Must come right after opening, before any event is read: from here on the xcb calls take
        // the events, not Xlib's own queue.
        XSetEventQueueOwner(xlib, XCBOwnsEventQueue);
        connection = XGetXCBConnection(xlib);
        screenNumber = DefaultScreen(xlib);
    } else {
        connection = xcb_connect(name, &screenNumber);
    }
    const auto disconnect = [&] {
        if (xlib)
            XCloseDisplay(xlib);
        else
            xcb_disconnect(connection);
    };
    // xcb_connect returns an object even when it fails, so the error has to be asked for and the
    // object still has to be released.
    if (const int error = xcb_connection_has_error(connection)) {
        m_error = error;
        disconnect();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the chosen screen. With two screens, number 1 takes one step and leaves rem at 1;
    // number 2 runs rem down to 0, which is reported below as an invalid screen.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        m_error = XCB_CONN_CLOSED_INVALID_SCREEN;
        disconnect();
        return false;
    }

    // Every request first, then every reply: one round trip for the whole table.
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies;
    // The 0 asks the server to create a name it does not have yet, so a missing atom here means a
    // failed request, not an unknown name.
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(atomNames[i])), atomNames[i]);
    for (int i = 0; i < AtomCount; ++i) {
        X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        m_atoms[i] = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
        if (reply)
            m_atomNames.insert(reply->atom, QString::fromLatin1(atomNames[i]));
    }
    // The connection may break between the replies: the half-filled tables are cleared so that no
    // atom outlives it.
    if (xcb_connection_has_error(connection)) {
        m_error = xcb_connection_has_error(connection);
        disconnect();
        m_atoms.fill(XCB_ATOM_NONE);
        m_atomNames.clear();
        return false;
    }
    m_connection = connection;
    m_xlib = xlib;
    m_root = screens.data->root;
    m_screen = screenNumber;
    m_error = 0;
    return true;
}

std::uint32_t X11Connection::atom(const QByteArray &name)
{
    // Looked up before the connection is checked, so a name already learned is answered even after
    // the display is lost. A failed request is not remembered and is sent again next time.
    if (const auto found = m_namedAtoms.constFind(name); found != m_namedAtoms.constEnd())
        return *found;
    if (!isOpen())
        return XCB_ATOM_NONE;
    X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.constData()), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    m_namedAtoms.insert(name, reply->atom);
    m_atomNames.insert(reply->atom, QString::fromUtf8(name));
    return reply->atom;
}

QString X11Connection::atomName(std::uint32_t value)
{
    if (value == XCB_ATOM_NONE)
        return {};
    if (const auto found = m_atomNames.constFind(value); found != m_atomNames.constEnd())
        return *found;
    fetchAtomNames({value});
    // Still missing when the fetch failed, which gives an empty string; the next call asks the
    // server again.
    return m_atomNames.value(value);
}

void X11Connection::fetchAtomNames(const QList<std::uint32_t> &atoms)
{
    if (!isOpen())
        return;
    // All requests go out before the first reply is awaited. An atom listed twice is asked for
    // twice, and the second answer only overwrites the first.
    QList<std::pair<std::uint32_t, xcb_get_atom_name_cookie_t>> pending;
    for (const std::uint32_t value : atoms) {
        if (value != XCB_ATOM_NONE && !m_atomNames.contains(value))
            pending.append({value, xcb_get_atom_name(m_connection, value)});
    }
    for (const auto &[value, cookie] : pending) {
        X11Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(m_connection, cookie, nullptr));
        // The name in the reply has no terminating zero, so its length must be passed along.
        if (reply)
            m_atomNames.insert(value, QString::fromUtf8(xcb_get_atom_name_name(reply.get()),
                                                        xcb_get_atom_name_name_length(reply.get())));
    }
}

QByteArray X11Connection::property(std::uint32_t window, std::uint32_t property, std::uint32_t maxWords)
{
    if (property == XCB_ATOM_NONE || !isOpen())
        return {};
    X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords),
        nullptr));
    // A window without the property answers with type none; a failed request, as for a window
    // already destroyed, gives no reply at all.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    // The value's length in bytes (xcb multiplies the item count by the format already).
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QList<std::uint32_t> X11Connection::values32(std::uint32_t window, std::uint32_t property)
{
    if (property == XCB_ATOM_NONE || !isOpen())
        return {};
    X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxValues32), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32)
        return {};
    // The length is in bytes: 12 bytes make three values.
    QList<std::uint32_t> values(xcb_get_property_value_length(reply.get()) / 4);
    // An empty list has no storage: memcpy must not see its null data().
    if (!values.isEmpty())
        std::memcpy(values.data(), xcb_get_property_value(reply.get()), values.size() * 4);
    return values;
}

std::uint32_t X11Connection::activeWindow()
{
    // Before open() the atom is still none, so values32() returns an empty list without sending
    // anything.
    const QList<std::uint32_t> value = values32(m_root, atom(_NET_ACTIVE_WINDOW));
    return value.isEmpty() ? std::uint32_t(XCB_WINDOW_NONE) : value.first();
}

/*
 * Names the application behind the active window by reading window properties over an xcb
 * connection of its own. connect() opens that connection on first use and replaces it after an
 * error; the public queries call it first, because atom() and property() use m_connection
 * unchecked. The window id comes from the root window, and the identifier from a chain of sources
 * in which the first non-empty one wins.
 */
#include "platform/linux/X11FrontmostApplication.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb allocates replies with malloc, so they must be released with free() and not delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Window properties read here are short; anything longer is cut.
constexpr std::uint32_t maxPropertyWords = 4096;

// _KDE_NET_WM_DESKTOP_FILE may hold a path or a file name; the id is the bare name.
QString desktopFileId(const QByteArray &value)
{
    // "/usr/share/applications/editor.desktop" becomes "editor.desktop" and then "editor"; the 8
    // is the length of ".desktop".
    QString id = QString::fromUtf8(value).trimmed();
    const qsizetype slash = id.lastIndexOf(u'/');
    if (slash >= 0)
        id = id.mid(slash + 1);
    if (id.endsWith(u".desktop"))
        id.chop(8);
    return id;
}

} // namespace

X11FrontmostApplication::X11FrontmostApplication() = default;

X11FrontmostApplication::X11FrontmostApplication(DesktopEntryIndex entries)
    : m_entries(std::move(entries))
{
}

X11FrontmostApplication::~X11FrontmostApplication()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11FrontmostApplication::connect()
{
    // An xcb connection never recovers from an error, so a broken one is replaced rather than used
    // again.
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection) {
        // The display went away; try a fresh connection.
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        // Atom numbers belong to the server that gave them out, and the next connection may reach
        // a restarted one.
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
    // Steps to the screen the display name chose: for ":0.1" screenNumber is 1, so one step. If
    // rem reaches 0, the server has no such screen.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return false;
    }
    // Set only after every check has passed, so a failed attempt leaves m_connection null and the
    // next query tries again.
    m_connection = connection;
    m_root = screens.data->root;
    return true;
}

std::uint32_t X11FrontmostApplication::atom(const QByteArray &name)
{
    if (const auto found = m_atoms.constFind(name); found != m_atoms.constEnd())
        return *found;
    // The 0 lets the server create a missing atom, so XCB_ATOM_NONE here means a failed request.
    // That is not cached, and the next call asks again.
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, name.size(), name.constData()), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    m_atoms.insert(name, reply->atom);
    return reply->atom;
}

QByteArray X11FrontmostApplication::property(std::uint32_t window, std::uint32_t property)
{
    if (property == XCB_ATOM_NONE)
        return {};
    // The length is counted in 4-byte units, so 4096 words allow 16384 bytes.
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         maxPropertyWords),
        nullptr));
    // No reply (the window may have closed meanwhile) and type None (the property is not set) both
    // end as an empty value.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::uint32_t X11FrontmostApplication::activeWindow()
{
    if (!connect())
        return XCB_WINDOW_NONE;
    const QByteArray value = property(m_root, atom("_NET_ACTIVE_WINDOW"));
    // A missing or short value must not reach the memcpy below, which reads four bytes.
    if (value.size() < qsizetype(sizeof(std::uint32_t)))
        return XCB_WINDOW_NONE;
    std::uint32_t window;
    std::memcpy(&window, value.constData(), sizeof window);
    return window;
}

std::optional<QString> X11FrontmostApplication::bundleIdentifier()
{
    return bundleIdentifier(activeWindow());
}

std::optional<QString> X11FrontmostApplication::bundleIdentifier(std::uint32_t window)
{
    // Connects here as well, since callers may pass a window id they did not get from
    // activeWindow().
    if (window == XCB_WINDOW_NONE || !connect())
        return std::nullopt;

    const QString gtkId = QString::fromUtf8(property(window, atom("_GTK_APPLICATION_ID"))).trimmed();
    if (!gtkId.isEmpty())
        return gtkId;

    const QString kdeId = desktopFileId(property(window, atom("_KDE_NET_WM_DESKTOP_FILE")));
    if (!kdeId.isEmpty())
        return kdeId;

    // WM_CLASS holds the instance and the class, each ending in a zero byte.
    const QList<QByteArray> parts = property(window, XCB_ATOM_WM_CLASS).split('\0');
    // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty third part. An unset property
    // leaves both names empty.
    const QString instance = parts.size() > 0 ? QString::fromLatin1(parts.at(0)) : QString();
    const QString windowClass = parts.size() > 1 ? QString::fromLatin1(parts.at(1)) : QString();
    if (std::optional<QString> id = m_entries.idForWindowClass(instance, windowClass))
        return id;
    // No desktop entry matched, so the raw class serves as the identifier, and the instance only
    // if the class is empty.
    if (!windowClass.isEmpty())
        return windowClass;
    if (!instance.isEmpty())
        return instance;
    return std::nullopt;
}

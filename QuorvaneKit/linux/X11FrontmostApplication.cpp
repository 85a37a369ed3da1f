/*
 * Turns a window into an application identifier by trying its properties in order, from an id the
 * application states itself down to its bare window class. The instance methods take a turn on the
 * reading connection and keep it in a local variable until their last read is done. identifierOf()
 * does the actual lookup and holds no state, so it can also run on a connection the caller already
 * has.
 */
#include "linux/X11FrontmostApplication.h"

#include <xcb/xcb.h>

namespace {

// _KDE_NET_WM_DESKTOP_FILE may hold a path or a file name; the id is the bare name.
QString desktopFileId(const QByteArray &value)
{
    // For example "/usr/share/applications/org.kde.kate.desktop" becomes "org.kde.kate". A value
    // without a slash is kept whole, and one ending in a slash comes out empty, which
    // identifierOf() treats as not set.
    QString id = QString::fromUtf8(value).trimmed();
    const qsizetype slash = id.lastIndexOf(u'/');
    if (slash >= 0)
        id = id.mid(slash + 1);
    if (id.endsWith(u".desktop"))
        id.chop(8);
    return id;
}

} // namespace

X11FrontmostApplication::X11FrontmostApplication() : X11FrontmostApplication(DesktopEntryIndex()) { }

X11FrontmostApplication::X11FrontmostApplication(DesktopEntryIndex entries)
    : X11FrontmostApplication(std::make_shared<X11ReadingConnection>(), std::move(entries))
{
}

X11FrontmostApplication::X11FrontmostApplication(std::shared_ptr<X11ReadingConnection> connection,
                                                 DesktopEntryIndex entries)
    : m_entries(std::move(entries)), m_connection(std::move(connection))
{
}

X11FrontmostApplication::~X11FrontmostApplication() = default;

std::uint32_t X11FrontmostApplication::activeWindow()
{
    const std::optional<X11ReadingConnection::Turn> turn = m_connection->take();
    return turn && turn->x11().isOpen() ? turn->x11().activeWindow() : std::uint32_t(XCB_WINDOW_NONE);
}

std::optional<QString> X11FrontmostApplication::bundleIdentifier()
{
    const std::optional<X11ReadingConnection::Turn> turn = m_connection->take();
    if (!turn || !turn->x11().isOpen())
        return std::nullopt;
    // The active window is found and named within the same turn. When there is none, the window is
    // 0 and identifierOf() returns nothing.
    return identifierOf(turn->x11(), m_entries, turn->x11().activeWindow());
}

std::optional<QString> X11FrontmostApplication::bundleIdentifier(std::uint32_t window)
{
    const std::optional<X11ReadingConnection::Turn> turn = m_connection->take();
    // Only the turn is checked here, since identifierOf() checks the connection itself.
    if (!turn)
        return std::nullopt;
    return identifierOf(turn->x11(), m_entries, window);
}

std::optional<QString> X11FrontmostApplication::identifierOf(X11Connection &x11, const DesktopEntryIndex &entries,
                                                             std::uint32_t window)
{
    if (window == XCB_WINDOW_NONE || !x11.isOpen())
        return std::nullopt;

    // A missing property reads as empty, and trimming makes a blank one count as missing too, so
    // both fall through to the next source.
    const QString gtkId =
        QString::fromUtf8(x11.property(window, x11.atom(X11Connection::_GTK_APPLICATION_ID))).trimmed();
    if (!gtkId.isEmpty())
        return gtkId;

    const QString kdeId = desktopFileId(
        x11.property(window, x11.atom(X11Connection::_KDE_NET_WM_DESKTOP_FILE)));
    if (!kdeId.isEmpty())
        return kdeId;

    // WM_CLASS holds the instance and the class, each ending in a zero byte.
    const QList<QByteArray> parts = x11.property(window, XCB_ATOM_WM_CLASS).split('\0');
    // "navigator", zero, "Firefox", zero splits into three parts, the last one empty and unused.
    // The size checks cover a value without any zero byte, which gives an instance but no class.
    const QString instance = parts.size() > 0 ? QString::fromLatin1(parts.at(0)) : QString();
    const QString windowClass = parts.size() > 1 ? QString::fromLatin1(parts.at(1)) : QString();
    if (std::optional<QString> id = entries.idForWindowClass(instance, windowClass))
        return id;
    // No desktop entry matched: the raw class, or failing that the instance, still tells this
    // application from others, though it need not be a desktop-entry id.
    if (!windowClass.isEmpty())
        return windowClass;
    if (!instance.isEmpty())
        return instance;
    return std::nullopt;
}

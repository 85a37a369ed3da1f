#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

struct xcb_connection_t;
struct _XDisplay;

// A display connection for the X11 seams, with the atoms they use interned once in
// one round trip, and the property reads they share. The program holds two beside
// Qt's: the GUI thread's (X11EventPump) and the clipboard reading side's
// (X11ReadingConnection). Not opened until open(); one thread at a time.
class X11Connection
{
public:
    // The atoms interned at open(), named as the X server knows them.
    enum Atom {
        CLIPBOARD,
        INCR,
        TARGETS,
        _NET_ACTIVE_WINDOW,
        _NET_WM_PID,
        _NET_WM_WINDOW_TYPE,
        _NET_WM_WINDOW_TYPE_DESKTOP,
        _NET_WM_WINDOW_TYPE_DOCK,
        _GTK_APPLICATION_ID,
        _KDE_NET_WM_DESKTOP_FILE,
        // A ring of properties that selection reads write into.
        QUORVANE_SELECTION_0,
        QUORVANE_SELECTION_1,
        QUORVANE_SELECTION_2,
        QUORVANE_SELECTION_3,
        QUORVANE_SELECTION_4,
        QUORVANE_SELECTION_5,
        QUORVANE_SELECTION_6,
        QUORVANE_SELECTION_7,
        AtomCount
    };

    X11Connection() = default;
    ~X11Connection();

    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    // Connects to `display` (empty: $DISPLAY) unless connected already; a connection
    // the display dropped is replaced by a new one. False without a display, and when
    // the display refuses (error() says why). With `withXlib` the connection is opened
    // through Xlib, so that Xlib calls share it; its events are read through xcb.
    bool open(const QByteArray &display = {}, bool withXlib = false);
    bool isOpen() const;
    // The xcb error of the last failed open() (XCB_CONN_ERROR and the like); 0 if none.
    int error() const { return m_error; }

    xcb_connection_t *connection() const { return m_connection; }
    // The Xlib display of a connection opened with Xlib; null otherwise.
    _XDisplay *xlib() const { return m_xlib; }
    std::uint32_t root() const { return m_root; }
    // The number of the display's screen the connection works on.
    int screen() const { return m_screen; }

    std::uint32_t atom(Atom atom) const { return m_atoms[atom]; }
    // Any other atom, interned on first use; none when the connection fails.
    std::uint32_t atom(const QByteArray &name);
    // The name of an atom; empty for none or when the server does not know it.
    QString atomName(std::uint32_t atom);
    // Learns the names of many atoms in one round trip, for atomName() after.
    void fetchAtomNames(const QList<std::uint32_t> &atoms);

    // A window property of any type and format, cut at `maxWords` 4-byte words; empty
    // when the window lacks it.
    QByteArray property(std::uint32_t window, std::uint32_t property, std::uint32_t maxWords = 4096);
    // A property of 32-bit values (windows, atoms, numbers), at most 1024 of them;
    // empty when the window lacks it or it has another format.
    QList<std::uint32_t> values32(std::uint32_t window, std::uint32_t property);
    // The window in the root window's _NET_ACTIVE_WINDOW, or 0.
    std::uint32_t activeWindow();

private:
    void close();

    xcb_connection_t *m_connection = nullptr;
    _XDisplay *m_xlib = nullptr;
    std::uint32_t m_root = 0;
    int m_screen = 0;
    int m_error = 0;
    std::array<std::uint32_t, AtomCount> m_atoms{};
    QHash<QByteArray, std::uint32_t> m_namedAtoms;
    QHash<std::uint32_t, QString> m_atomNames;
};

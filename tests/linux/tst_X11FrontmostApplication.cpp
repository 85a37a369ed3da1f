/*
 * Shows real windows over the test's own xcb connection, has the window manager activate them and
 * compares what X11FrontmostApplication reports with the properties they were given. initTestCase
 * connects, makes sure a window manager runs and writes one desktop entry for the WM_CLASS rows.
 * Each test then goes through showWindow, activate and bundleIdentifier in that order, since the
 * answer concerns whichever window is active at that moment. Windows collect in m_windows, and
 * cleanup destroys them after each test or row so that the next starts without them.
 */
#include "linux/X11FrontmostApplication.h"

#include "TestServices.h"
#include "WindowManagerProcess.h"

#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// Lets the expected value pass through the QVariant of a test data column. An empty optional means
// that no application could be named, which differs from an empty name.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A null array leaves its property off the window altogether, while an empty but non-null one
// would set it to no bytes. The instance is used only when the class is set too.
struct WindowProperties
{
    QByteArray gtkApplicationId;
    QByteArray kdeDesktopFile;
    QByteArray wmClassInstance;
    QByteArray wmClassClass;
};

} // namespace

// Windows made here are real top-level windows managed by a real window manager, which
// is started for the test unless one already runs on the display.
class tst_X11FrontmostApplication : public QObject
{
    Q_OBJECT

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    WindowManagerProcess m_windowManager;
    QTemporaryDir m_applications;
    // Windows still to be destroyed by cleanup. A test that destroys one itself must take it out
    // of this list, or it would be destroyed twice.
    QList<xcb_window_t> m_windows;

    xcb_atom_t atom(const char *name)
    {
        // An xcb reply is malloc'ed and belongs to the caller, hence std::free as the deleter. The
        // 0 for only_if_exists makes the server create an atom it does not know yet.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    void setString(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const QByteArray &value)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            value.size(), value.constData());
    }

    // Sets every property before mapping: the server handles a connection's requests in order, so
    // the window manager finds them in place when it takes the window over.
    xcb_window_t showWindow(const WindowProperties &properties)
    {
        // The first screen is also the one m_root comes from, so the visual and the parent window
        // belong together.
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        setString(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "probe");
        if (!properties.gtkApplicationId.isNull())
            setString(window, atom("_GTK_APPLICATION_ID"), utf8, properties.gtkApplicationId);
        if (!properties.kdeDesktopFile.isNull())
            setString(window, atom("_KDE_NET_WM_DESKTOP_FILE"), utf8, properties.kdeDesktopFile);
        if (!properties.wmClassClass.isNull()) {
            // WM_CLASS is two strings, each ended by a NUL: "gtkprobe" and "Gtkprobe" make 8 + 1 +
            // 8 + 1 = 18 bytes. The NULs are added as chars because a "\0" literal would count as
            // an empty string.
            const QByteArray wmClass =
                properties.wmClassInstance + '\0' + properties.wmClassClass + '\0';
            setString(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
        }
        // Takes the keyboard focus when asked (WM_HINTS with the input hint set).
        const std::uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
        // Of the nine WM_HINTS items, the first is the flags, where 1 says that only the input
        // field is valid, and the second is that field, set to true.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                            XCB_ATOM_WM_HINTS, 32, 9, hints);
        xcb_map_window(m_connection, window);
        // No reply is awaited after the map request, so without the flush it could stay in xcb's
        // buffer and the window would not appear.
        xcb_flush(m_connection);
        m_windows.append(window);
        return window;
    }

    // Asks the window manager to activate the window, as a pager would, until it is the
    // active one; a window manager that has just started may let the first request pass.
    bool activate(X11FrontmostApplication &frontmost, xcb_window_t window)
    {
        // At most 20 requests with 500 ms of waiting each, so about ten seconds pass before the
        // window is given up.
        for (int attempt = 0; attempt < 20; ++attempt) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = atom("_NET_ACTIVE_WINDOW");
            // Source indication 2 marks the request as a pager's; one from an ordinary
            // application, 1, may be held back by a window manager that guards the focus.
            message.data.data32[0] = 2;
            message.data.data32[1] = XCB_CURRENT_TIME;
            // The event goes to the root window with the substructure masks because that is where
            // the window manager listens; message.window says which window is meant.
            xcb_send_event(m_connection, 0, m_root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&message));
            xcb_flush(m_connection);
            if (QTest::qWaitFor([&] { return frontmost.activeWindow() == window; }, 500))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QUORVANE_REQUIRE_SERVICE(!qEnvironmentVariableIsEmpty("DISPLAY"), "an X11 display");
        int screen = 0;
        m_connection = xcb_connect(nullptr, &screen);
        // xcb_connect gives a connection object even when it fails, so the error state is what
        // tells whether the display was reached.
        QVERIFY(m_connection && !xcb_connection_has_error(m_connection));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        QVERIFY(m_applications.isValid());

        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");

        // The entry's id, org.example.MatchedProbe, and its StartupWMClass differ on purpose, so
        // one row can match by class and another by id. The file is closed on return, before any
        // index reads the folder.
        QFile entry(m_applications.filePath(QStringLiteral("org.example.MatchedProbe.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Matched\nExec=true\n"
                    "StartupWMClass=QuorvaneMatchedProbe\n");
    }

    void cleanup()
    {
        for (xcb_window_t window : std::as_const(m_windows))
            xcb_destroy_window(m_connection, window);
        m_windows.clear();
        if (m_connection)
            xcb_flush(m_connection);
    }

    void cleanupTestCase()
    {
        // A connection in error still has to be disconnected to free it, so null is all that is
        // checked.
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    void activeWindowNamesItsApplication_data()
    {
        QTest::addColumn<QByteArray>("gtk");
        QTest::addColumn<QByteArray>("kde");
        QTest::addColumn<QByteArray>("instance");
        QTest::addColumn<QByteArray>("windowClass");
        QTest::addColumn<std::optional<QString>>("expected");

        // A null array, so showWindow leaves the property out instead of setting it empty.
        const QByteArray none;
        QTest::newRow("GTK application id")
            << QByteArray("org.example.GtkProbe") << none << QByteArray("gtkprobe") << QByteArray("Gtkprobe")
            << std::optional(QStringLiteral("org.example.GtkProbe"));
        QTest::newRow("GTK id wins over the KDE desktop file")
            << QByteArray("org.example.Both") << QByteArray("org.example.other") << none << none
            << std::optional(QStringLiteral("org.example.Both"));
        QTest::newRow("KDE desktop file")
            << none << QByteArray("org.example.kdeprobe") << QByteArray("kdeprobe") << QByteArray("kdeprobe")
            << std::optional(QStringLiteral("org.example.kdeprobe"));
        // The folder and the .desktop suffix have to go, leaving only the id.
        QTest::newRow("KDE desktop file given as a path")
            << none << QByteArray("/usr/share/applications/org.example.pathprobe.desktop") << none << none
            << std::optional(QStringLiteral("org.example.pathprobe"));
        QTest::newRow("WM_CLASS matching a desktop entry")
            << none << none << QByteArray("quorvane-matched") << QByteArray("QuorvaneMatchedProbe")
            << std::optional(QStringLiteral("org.example.MatchedProbe"));
        // The instance is in lower case, so the match must ignore case, and the expected answer
        // has the spelling of the entry's file name.
        QTest::newRow("WM_CLASS matching an entry's id")
            << none << none << QByteArray("org.example.matchedprobe") << QByteArray("Unrelated")
            << std::optional(QStringLiteral("org.example.MatchedProbe"));
        QTest::newRow("bare WM_CLASS gives its class")
            << none << none << QByteArray("quorvane-bare") << QByteArray("QuorvaneBareProbe")
            << std::optional(QStringLiteral("QuorvaneBareProbe"));
        QTest::newRow("nothing to name it") << none << none << none << none << std::optional<QString>();
    }

    void activeWindowNamesItsApplication()
    {
        QFETCH(QByteArray, gtk);
        QFETCH(QByteArray, kde);
        QFETCH(QByteArray, instance);
        QFETCH(QByteArray, windowClass);
        QFETCH(std::optional<QString>, expected);

        // The index is given only the test's folder, so the applications installed on the machine
        // should not decide a row.
        X11FrontmostApplication frontmost(DesktopEntryIndex({m_applications.path()}));
        const xcb_window_t window = showWindow({gtk, kde, instance, windowClass});
        QVERIFY(activate(frontmost, window));
        QCOMPARE(frontmost.bundleIdentifier(), expected);
    }

    // One object serves both windows, so an answer kept from the first would fail the check on the
    // second.
    void followsTheActiveWindow()
    {
        X11FrontmostApplication frontmost(DesktopEntryIndex({m_applications.path()}));
        const xcb_window_t first = showWindow({"org.example.First", {}, {}, {}});
        QVERIFY(activate(frontmost, first));
        QCOMPARE(frontmost.bundleIdentifier(), std::optional(QStringLiteral("org.example.First")));
        const xcb_window_t second = showWindow({"org.example.Second", {}, {}, {}});
        QVERIFY(activate(frontmost, second));
        QCOMPARE(frontmost.bundleIdentifier(), std::optional(QStringLiteral("org.example.Second")));

        xcb_destroy_window(m_connection, second);
        m_windows.removeAll(second);
        xcb_flush(m_connection);
        // Which window becomes active after the destroyed one is up to the window manager, so the
        // test asks only that it is no longer this one.
        QTRY_VERIFY_WITH_TIMEOUT(frontmost.activeWindow() != second, 60000);
        QVERIFY(frontmost.bundleIdentifier() != std::optional(QStringLiteral("org.example.Second")));
    }
};

QTEST_GUILESS_MAIN(tst_X11FrontmostApplication)
#include "tst_X11FrontmostApplication.moc"

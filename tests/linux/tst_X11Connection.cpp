// The display connection the X11 seams share: its atom table against the server's own
// names, the property reads, and a display that cannot be opened.
#include "linux/X11Connection.h"

#include <QTest>

#include <xcb/xcb.h>

#include <cstring>

// The class keeps no members: each test opens the connections it needs, so none is carried from
// one test to the next.
class tst_X11Connection : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs no test function once initTestCase has failed, so a run without DISPLAY ends
    // here as a failure rather than as a skip.
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the test display"); }

    void atomsAreTheServersAtomsOfTheirNames_data()
    {
        QTest::addColumn<int>("atom");
        QTest::addColumn<QString>("name");
        // The atom travels as an int column and is cast back in the test, and the name doubles as
        // the row's name, so a failure says which atom is wrong.
        const auto row = [](X11Connection::Atom atom, const char *name) {
            QTest::newRow(name) << int(atom) << QString::fromLatin1(name);
        };
        row(X11Connection::CLIPBOARD, "CLIPBOARD");
        row(X11Connection::INCR, "INCR");
        row(X11Connection::TARGETS, "TARGETS");
        row(X11Connection::_NET_ACTIVE_WINDOW, "_NET_ACTIVE_WINDOW");
        row(X11Connection::_NET_WM_PID, "_NET_WM_PID");
        row(X11Connection::_NET_WM_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE");
        row(X11Connection::_NET_WM_WINDOW_TYPE_DESKTOP, "_NET_WM_WINDOW_TYPE_DESKTOP");
        row(X11Connection::_NET_WM_WINDOW_TYPE_DOCK, "_NET_WM_WINDOW_TYPE_DOCK");
        row(X11Connection::_GTK_APPLICATION_ID, "_GTK_APPLICATION_ID");
        row(X11Connection::_KDE_NET_WM_DESKTOP_FILE, "_KDE_NET_WM_DESKTOP_FILE");
        row(X11Connection::QUORVANE_SELECTION_0, "QUORVANE_SELECTION_0");
        row(X11Connection::QUORVANE_SELECTION_1, "QUORVANE_SELECTION_1");
        row(X11Connection::QUORVANE_SELECTION_2, "QUORVANE_SELECTION_2");
        row(X11Connection::QUORVANE_SELECTION_3, "QUORVANE_SELECTION_3");
        row(X11Connection::QUORVANE_SELECTION_4, "QUORVANE_SELECTION_4");
        row(X11Connection::QUORVANE_SELECTION_5, "QUORVANE_SELECTION_5");
        row(X11Connection::QUORVANE_SELECTION_6, "QUORVANE_SELECTION_6");
        row(X11Connection::QUORVANE_SELECTION_7, "QUORVANE_SELECTION_7");
    }

    void atomsAreTheServersAtomsOfTheirNames()
    {
        QFETCH(int, atom);
        QFETCH(QString, name);
        X11Connection x11;
        QVERIFY(x11.open());
        const std::uint32_t value = x11.atom(X11Connection::Atom(atom));
        // This has to come first: a lookup by name that fails also gives XCB_ATOM_NONE, and two
        // failures would compare equal below.
        QVERIFY(value != XCB_ATOM_NONE);
        // Asked of the server on a connection of its own, by name and by value.
        X11Connection other;
        QVERIFY(other.open());
        // Both directions are asked, so a table whose values and names are out of step shows: with
        // INCR and TARGETS swapped, INCR would hold a valid atom, but the one the server calls
        // TARGETS.
        QCOMPARE(other.atom(name.toLatin1()), value);
        QCOMPARE(other.atomName(value), name);
    }

    void propertiesOfAWindow()
    {
        X11Connection x11;
        QVERIFY(x11.open());
        xcb_connection_t *connection = x11.connection();
        const xcb_window_t window = xcb_generate_id(connection);
        // The window is never mapped; it only carries properties. An InputOnly window must have
        // depth 0 and border width 0 or the server refuses it, and XCB_COPY_FROM_PARENT is 0, so
        // it serves as the depth.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, x11.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray id = QByteArrayLiteral("org.example.Editor");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, x11.atom(X11Connection::_GTK_APPLICATION_ID),
                            x11.atom("UTF8_STRING"), 8, id.size(), id.constData());
        const std::uint32_t pids[] = {4242};
        // With format 32 the length counts 32-bit items, so 1 means four bytes; for the format 8
        // property above it counts bytes.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, x11.atom(X11Connection::_NET_WM_PID),
                            XCB_ATOM_CARDINAL, 32, 1, pids);

        QCOMPARE(x11.property(window, x11.atom(X11Connection::_GTK_APPLICATION_ID)), id);
        QCOMPARE(x11.values32(window, x11.atom(X11Connection::_NET_WM_PID)), QList<std::uint32_t>{4242});
        // 32-bit values only from a 32-bit property; nothing from one the window lacks.
        QVERIFY(x11.values32(window, x11.atom(X11Connection::_GTK_APPLICATION_ID)).isEmpty());
        QVERIFY(x11.property(window, x11.atom(X11Connection::_KDE_NET_WM_DESKTOP_FILE)).isEmpty());
        QVERIFY(x11.property(window, XCB_ATOM_NONE).isEmpty());
        xcb_destroy_window(connection, window);
    }

    void aDisplayThatCannotBeOpened()
    {
        X11Connection x11;
        // Relies on no server running as display 4711. After the failed open the object must still
        // answer: the lookups below give the "none" values instead of working on a broken
        // connection.
        QVERIFY(!x11.open(":4711"));
        QVERIFY(!x11.isOpen());
        QVERIFY(x11.error() != 0);
        QCOMPARE(x11.atom(QByteArrayLiteral("CLIPBOARD")), std::uint32_t(XCB_ATOM_NONE));
        QCOMPARE(x11.activeWindow(), std::uint32_t(XCB_WINDOW_NONE));
    }
};

QTEST_MAIN(tst_X11Connection)
#include "tst_X11Connection.moc"

// The GUI thread's display connection and its one reader of events: every listener is
// handed every event, also one that a reply read brought in, and a listener may leave
// while it is called.
#include "linux/X11EventPump.h"

#include "linux/X11Reply.h"

#include <QTest>

#include <xcb/xcb.h>

#include <cstring>

namespace {

// A window of the pump's connection that reports changes of its properties.
std::uint32_t watchedWindow(X11Connection &x11)
{
    const std::uint32_t window = xcb_generate_id(x11.connection());
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(x11.connection(), XCB_COPY_FROM_PARENT, window, x11.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x11.connection());
    return window;
}

// Answers once the server has handled every request sent before.
void roundTrip(xcb_connection_t *connection)
{
    X11Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

class tst_X11EventPump : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the test display"); }

    // The event arrives while the pump's connection waits for a reply: xcb queues it,
    // and the socket has nothing more to say about it.
    void anEventReadWithAReplyReachesItsListener()
    {
        X11EventPump pump;
        QVERIFY(pump.isOpen());
        X11Connection &x11 = pump.x11();
        const std::uint32_t window = watchedWindow(x11);
        QList<std::uint32_t> heard;
        const int id = pump.listen({[&](const xcb_generic_event_t &event) {
                                        if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
                                            heard.append(reinterpret_cast<const xcb_property_notify_event_t &>(event).atom);
                                    },
                                    {}});

        X11Connection other;
        QVERIFY(other.open());
        const char value[] = "changed elsewhere";
        xcb_change_property(other.connection(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::strlen(value), value);
        roundTrip(other.connection());
        roundTrip(x11.connection());
        QTRY_COMPARE_WITH_TIMEOUT(heard, QList<std::uint32_t>{XCB_ATOM_WM_NAME}, 60000);
        pump.remove(id);
    }

    void everyListenerIsHandedEveryEventAndOneMayLeaveWhileCalled()
    {
        X11EventPump pump;
        X11Connection &x11 = pump.x11();
        const std::uint32_t window = watchedWindow(x11);
        int staying = 0, runs = 0;
        QStringList left;
        int leaver = -1;
        // What it holds is used after it has gone from the pump.
        leaver = pump.listen({[&, name = QStringLiteral("leaving listener")](const xcb_generic_event_t &) {
                                  pump.remove(leaver);
                                  left.append(name);
                              },
                              {}});
        const int stayer = pump.listen({[&](const xcb_generic_event_t &) { ++staying; }, [&] { ++runs; }});

        const char value[] = "x";
        for (const std::uint32_t property : {XCB_ATOM_WM_NAME, XCB_ATOM_WM_ICON_NAME}) {
            xcb_change_property(x11.connection(), XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_STRING, 8, 1,
                                value);
        }
        xcb_flush(x11.connection());
        QTRY_COMPARE_WITH_TIMEOUT(staying, 2, 60000);
        QCOMPARE(left, QStringList{QStringLiteral("leaving listener")});
        QVERIFY(runs >= 1);
        pump.remove(stayer);
    }
};

QTEST_MAIN(tst_X11EventPump)
#include "tst_X11EventPump.moc"

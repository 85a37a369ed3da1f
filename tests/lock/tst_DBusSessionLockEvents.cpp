/*
 * Checks that signals on a real D-Bus become onLock calls when they mean the session is locked,
 * left or put to sleep, and that others do not. A test creates the watcher, waits as a rule until
 * it has found its session, sends a signal from another connection and counts the calls. Where no
 * call is expected there is nothing to wait for, so a marker signal is sent last and its arrival
 * shows that the earlier one has been dealt with. The connections and the fake manager are shared
 * by all tests, so a test that gives up a bus name has to take it back.
 */
#include "linux/DBusSessionLockEvents.h"
#include "lock/AppLock.h"

#include "EventWaits.h"
#include "FakeClock.h"

#include "FakeDeviceOwnerAuthentication.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>

namespace {

// The fake manager returns this path for any session asked for, so a signal on it belongs to our
// session and one on another session path does not.
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// logind's manager as far as the lock asks it: which session is ours.
class FakeLogindManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // Holds the method and its argument for each call, so a test sees which lookup was used and
    // that it was made once.
    QStringList asked;

public slots:
    // The slot is exported under its own name, so its spelling and parameter types are the D-Bus
    // method itself; changing either would leave the lookup unanswered.
    QDBusObjectPath GetSession(const QString &id)
    {
        asked.append(QStringLiteral("GetSession ") + id);
        return QDBusObjectPath(sessionPath);
    }
    // uint maps to the D-Bus type "u"; a signed int would give the method another signature.
    QDBusObjectPath GetSessionByPID(uint pid)
    {
        asked.append(QStringLiteral("GetSessionByPID ") + QString::number(pid));
        return QDBusObjectPath(sessionPath);
    }
};

// One signal as a table row. The rows fill it by position, so the order of the fields matters.
struct Signal
{
    QString path;
    QString interface;
    QString name;
    QVariantList arguments;
};

} // namespace

// Lets a Signal be a column of test data. The macro must stand outside the namespace.
Q_DECLARE_METATYPE(Signal)

// Real D-Bus on the private session bus of the test run. A second connection plays
// logind (the test hands the session bus to the lock as its "system" bus) and the
// screen savers, owning their well-known names; a third, owning no name, plays a
// program that pretends to be them.
class tst_DBusSessionLockEvents : public QObject
{
    Q_OBJECT

public slots:
    // Has to be a slot, as QDBusConnection::connect() takes its receiver by SLOT() name.
    void markerSeen() { ++m_markers; }

private:
    FakeClock m_clock;
    int m_markers = 0;
    // Each connection needs a name of its own: connectToBus() with a name already in use returns
    // that same connection, and the two roles would then share one sender.
    QDBusConnection m_service{QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("service"))};
    QDBusConnection m_stranger{QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"))};
    FakeLogindManager m_manager;

    static void send(QDBusConnection &connection, const Signal &signal)
    {
        QDBusMessage message = QDBusMessage::createSignal(signal.path, signal.interface, signal.name);
        message.setArguments(signal.arguments);
        // This only queues the message, so success does not yet mean that the bus has it.
        QVERIFY(connection.send(message));
        // A round trip through the bus: what this connection sent before is delivered
        // before anything sent later by another connection.
        QVERIFY(connection.interface()->isServiceRegistered(connection.baseService()).value());
    }

    // A signal the test hears on the lock's own connection: once it arrives, every
    // signal sent before it has been handled.
    void settle()
    {
        // Counted from the current total, so markers from earlier tests do not matter: with 3
        // seen, it waits for the fourth.
        const int expected = m_markers + 1;
        send(m_service, Signal{"/test", "org.quorvane.Test", "Marker", {}});
        QTRY_COMPARE(m_markers, expected);
    }

    static Signal screenSaver(bool active)
    {
        return {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                QStringLiteral("ActiveChanged"), {active}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.isConnected());
        QVERIFY(m_stranger.isConnected());
        // The names are taken before any watcher exists, so each one finds its services already
        // present.
        for (const char *name : {"org.freedesktop.login1", "org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
            QVERIFY(m_service.registerService(QString::fromLatin1(name)));
        QVERIFY(m_service.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_manager,
                                         QDBusConnection::ExportAllSlots));
        // Listens on the same connection that the tests hand to the watcher; the marker proves the
        // order of delivery only because both arrive there. The empty service name accepts any
        // sender.
        QVERIFY(QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/test"), QStringLiteral("org.quorvane.Test"),
                                                      QStringLiteral("Marker"), this, SLOT(markerSeen())));
    }

    void findsItsSession_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("asked");
        QTest::newRow("from XDG_SESSION_ID") << "31" << "GetSession 31";
        // An empty id makes the watcher fall back to asking by process id, here that of the test
        // itself.
        QTest::newRow("by process") << "" << QStringLiteral("GetSessionByPID %1").arg(QCoreApplication::applicationPid());
    }

    void findsItsSession()
    {
        QFETCH(QString, sessionId);
        QFETCH(QString, asked);
        m_manager.asked.clear();
        DBusSessionLockEvents events(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), sessionId);
        // The fake manager answers from this same thread, so the event loop must keep running
        // until the reply has arrived.
        QTRY_VERIFY(events.watchesSession());
        QCOMPARE(m_manager.asked, QStringList{asked});
    }

    void events_data()
    {
        QTest::addColumn<Signal>("signal");
        QTest::addColumn<bool>("locks");

        const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
        const QString session = QStringLiteral("org.freedesktop.login1.Session");
        const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
        const QString gnome = QStringLiteral("org.gnome.ScreenSaver");
        QTest::newRow("going to sleep")
            << Signal{"/org/freedesktop/login1", manager, "PrepareForSleep", {true}} << true;
        QTest::newRow("waking up") << Signal{"/org/freedesktop/login1", manager, "PrepareForSleep", {false}} << false;
        QTest::newRow("session locked") << Signal{sessionPath, session, "Lock", {}} << true;
        // Same interface and member as the row before; only the path differs, so the path must be
        // compared.
        QTest::newRow("another session locked")
            << Signal{"/org/freedesktop/login1/session/c2", session, "Lock", {}} << false;
        QTest::newRow("session switched away")
            << Signal{sessionPath, properties, "PropertiesChanged",
                      {session, QVariantMap{{"Active", false}}, QStringList()}}
            << true;
        QTest::newRow("session back")
            << Signal{sessionPath, properties, "PropertiesChanged",
                      {session, QVariantMap{{"Active", true}}, QStringList()}}
            << false;
        // The value is false as in the switched-away row but under another key, so the watcher has
        // to look at "Active" itself.
        QTest::newRow("other session property")
            << Signal{sessionPath, properties, "PropertiesChanged",
                      {session, QVariantMap{{"IdleHint", false}}, QStringList()}}
            << false;
        QTest::newRow("freedesktop screen saver on") << screenSaver(true) << true;
        QTest::newRow("freedesktop screen saver off") << screenSaver(false) << false;
        // The path plays no part for the screen saver: a signal from the owner of the name locks
        // from here as well.
        QTest::newRow("screen saver on another path")
            << Signal{"/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true}} << true;
        QTest::newRow("GNOME screen saver on") << Signal{"/org/gnome/ScreenSaver", gnome, "ActiveChanged", {true}} << true;
    }

    void events()
    {
        QFETCH(Signal, signal);
        QFETCH(bool, locks);

        DBusSessionLockEvents events(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), QStringLiteral("31"));
        int locksSeen = 0;
        events.onLock = [&] { ++locksSeen; };
        // Session signals are told apart by their path, so sending before the session is found
        // could miss them.
        QTRY_VERIFY(events.watchesSession());

        send(m_service, signal);
        settle();
        // Compares the exact count, so one signal reported twice fails too.
        QCOMPARE(locksSeen, locks ? 1 : 0);
    }

    // A program that does not own the screen saver's name cannot pose as it.
    void impostorsAreNotHeard()
    {
        DBusSessionLockEvents events(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), QStringLiteral("31"));
        int locksSeen = 0;
        events.onLock = [&] { ++locksSeen; };
        QTRY_VERIFY(events.watchesSession());

        // The very signal that locks in the table above, and the next one likewise; only the
        // sender differs.
        send(m_stranger, screenSaver(true));
        send(m_stranger, Signal{sessionPath, "org.freedesktop.login1.Session", "Lock", {}});
        settle();
        QCOMPARE(locksSeen, 0);
    }

    // Nobody owns logind's name: the session is never found, the screen saver still locks.
    void withoutLogind()
    {
        QVERIFY(m_service.unregisterService(QStringLiteral("org.freedesktop.login1")));
        int locksSeen = 0;
        {
            // The inner block ends the watcher before the name is registered again, so it does not
            // see logind come back. Later tests need that name.
            DBusSessionLockEvents events(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(),
                                         QStringLiteral("31"));
            events.onLock = [&] { ++locksSeen; };
            send(m_service, screenSaver(true));
            QTRY_COMPARE(locksSeen, 1);
            QVERIFY(!events.watchesSession());
        }
        QVERIFY(m_service.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    void screenSaverEngagesTheLock()
    {
        FakeDeviceOwnerAuthentication authentication;
        DBusSessionLockEvents events(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), QStringLiteral("31"));
        AppLock lock(m_clock, authentication, &events);
        // A long interval and a fresh unlock leave the screen saver as the only possible cause of
        // locking.
        lock.configure(true, RelockInterval::hour1);
        lock.markUnlocked();
        lock.refreshOnShow();
        QVERIFY(!lock.isLocked());

        send(m_service, screenSaver(true));
        QTRY_VERIFY(lock.isLocked());
        // The signal also takes back the unlock, so the next show would not open the panel by
        // itself.
        QVERIFY(!lock.logic().unlocked);
    }
};

QTEST_GUILESS_MAIN(tst_DBusSessionLockEvents)
#include "tst_DBusSessionLockEvents.moc"

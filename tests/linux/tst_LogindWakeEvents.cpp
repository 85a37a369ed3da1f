/*
 * Sends logind's sleep signals over a D-Bus session bus and counts how often the listener's onWake
 * runs. Signals arrive asynchronously, so each test sends one, then calls settle(), which sends a
 * marker signal and waits until it is counted; only then is the number of wakes compared. This
 * also makes it possible to prove that nothing was heard, without a fixed delay.
 */
#include "linux/LogindWakeEvents.h"

#include "EventWaits.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

// Real D-Bus on the private session bus of the test run, standing in for the system
// bus: one connection plays logind and owns its name, another owns nothing.
class tst_LogindWakeEvents : public QObject
{
    Q_OBJECT

    QDBusConnection m_logind{QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("logind"))};
    QDBusConnection m_stranger{QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"))};
    // Grows over the whole run and is not reset, so settle() compares it with its own starting
    // value.
    int m_markers = 0;

    static void send(QDBusConnection &connection, const QString &name, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.login1.Manager"), name);
        message.setArguments(arguments);
        QVERIFY(connection.send(message));
        // A round trip: what was sent before reaches the bus before anything sent later.
        QVERIFY(connection.interface()->isServiceRegistered(connection.baseService()).value());
    }

    // Once the marker arrives, every signal sent before it has been handled.
    void settle()
    {
        // Taken before the marker is sent, because the marker may be counted as soon as the event
        // loop runs.
        const int expected = m_markers + 1;
        send(m_logind, QStringLiteral("Marker"), {});
        QTRY_COMPARE(m_markers, expected);
    }

public slots:
    void markerSeen() { ++m_markers; }

private slots:
    void initTestCase()
    {
        if (!m_logind.isConnected())
            QSKIP("needs a D-Bus session (run under scripts/with-services.sh)");
        QVERIFY(m_logind.registerService(QStringLiteral("org.freedesktop.login1")));
        // The empty service name accepts the marker from any sender. It travels on the same
        // session connection as the signals under test, which is what keeps them in order.
        QVERIFY(QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/org/freedesktop/login1"),
                                                      QStringLiteral("org.freedesktop.login1.Manager"),
                                                      QStringLiteral("Marker"), this, SLOT(markerSeen())));
    }

    // The signal's argument is true just before sleep and false after it, so only false may count
    // as a wake.
    void wakesOnlyAfterSleep_data()
    {
        QTest::addColumn<bool>("starting");
        QTest::addColumn<int>("wakes");
        QTest::newRow("going to sleep") << true << 0;
        QTest::newRow("waking up") << false << 1;
    }
    void wakesOnlyAfterSleep()
    {
        QFETCH(bool, starting);
        QFETCH(int, wakes);
        LogindWakeEvents events(QDBusConnection::sessionBus());
        QVERIFY(events.isListening());
        int seen = 0;
        events.onWake = [&] { ++seen; };
        send(m_logind, QStringLiteral("PrepareForSleep"), {starting});
        settle();
        QCOMPARE(seen, wakes);
    }

    void impostorsAreNotHeard()
    {
        LogindWakeEvents events(QDBusConnection::sessionBus());
        int seen = 0;
        events.onWake = [&] { ++seen; };
        // The path, interface, name and argument are those of a real wake; only the sender
        // differs, as this connection does not own logind's name.
        send(m_stranger, QStringLiteral("PrepareForSleep"), {false});
        // The marker comes from the other connection. The round trip in send() has already put the
        // stranger's signal on the bus, so the marker still arrives after it.
        settle();
        QCOMPARE(seen, 0);
    }
};

QTEST_GUILESS_MAIN(tst_LogindWakeEvents)
#include "tst_LogindWakeEvents.moc"

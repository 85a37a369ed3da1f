// Notices reach a notification server on the session bus, as a desktop's would.
#include "linux/DBusNotices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

namespace {

// A notification server of our own, on a connection of its own.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString application;
        QString summary;
        QString body;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString &application, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        calls.append({application, summary, body});
        return uint(calls.size());
    }
};

} // namespace

class tst_DBusNotices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a D-Bus session");
    }

    void aNoticeReachesTheServer()
    {
        QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
        NotificationServer server;
        QVERIFY(serverBus.registerObject(QString::fromLatin1(DBusNotices::path), &server, QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService(QString::fromLatin1(DBusNotices::service)));

        DBusNotices notices;
        notices.show(QStringLiteral("Nothing was pasted"), QStringLiteral("The clipboard was left as it was."));
        QTRY_COMPARE(server.calls.size(), 1);
        QCOMPARE(server.calls.first().application, QStringLiteral("Quorvane"));
        QCOMPARE(server.calls.first().summary, QStringLiteral("Nothing was pasted"));
        QCOMPARE(server.calls.first().body, QStringLiteral("The clipboard was left as it was."));

        serverBus.unregisterService(QString::fromLatin1(DBusNotices::service));
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }

    void withoutServerTheFailureIsLoggedNotWaitedFor()
    {
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(DBusNotices::service)));
        DBusNotices notices;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^notice not shown: ")));
        QElapsedTimer timer;
        timer.start();
        notices.show(QStringLiteral("summary"), QString());
        QVERIFY(timer.elapsed() < 1000);
        QTRY_VERIFY(notices.findChildren<QObject *>().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_DBusNotices)
#include "tst_DBusNotices.moc"

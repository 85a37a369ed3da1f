// Notices reach a notification server on the session bus, as a desktop's would.
#include "linux/DBusNotices.h"

#include "EventWaits.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QScopeGuard>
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
        uint replaces = 0;
    };
    QList<Call> calls;

public slots:
    // As a desktop's: a notice that replaces another keeps its id.
    uint Notify(const QString &application, uint replaces, const QString &, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &, int)
    {
        calls.append({application, summary, body, replaces});
        return replaces != 0 ? replaces : uint(calls.size()) + 100;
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

    // Notices of a changing state take the place of the one before, also when they come
    // faster than the server answers (the ones between are not shown at all); others
    // stand beside each other.
    void noticesReplaceTheLastOrStandBesideIt_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<bool>("oneAtATime"); // each notice waits until the one before is shown
        QTest::addColumn<QStringList>("shown");    // summaries, in order
        QTest::addColumn<QList<uint>>("replaces"); // the id each of them replaces

        QTest::newRow("replacing, one at a time")
            << true << true << QStringList{"first", "second", "third"} << QList<uint>{0, 101, 101};
        QTest::newRow("replacing, all at once")
            << true << false << QStringList{"first", "third"} << QList<uint>{0, 101};
        QTest::newRow("beside, one at a time")
            << false << true << QStringList{"first", "second", "third"} << QList<uint>{0, 0, 0};
        QTest::newRow("beside, all at once")
            << false << false << QStringList{"first", "second", "third"} << QList<uint>{0, 0, 0};
    }

    void noticesReplaceTheLastOrStandBesideIt()
    {
        QFETCH(bool, replacing);
        QFETCH(bool, oneAtATime);
        QFETCH(QStringList, shown);
        QFETCH(QList<uint>, replaces);

        QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
        const auto disconnect = qScopeGuard([&] {
            serverBus.unregisterService(QString::fromLatin1(DBusNotices::service));
            QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        });
        NotificationServer server;
        QVERIFY(serverBus.registerObject(QString::fromLatin1(DBusNotices::path), &server, QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService(QString::fromLatin1(DBusNotices::service)));

        DBusNotices notices(QDBusConnection::sessionBus(), replacing ? DBusNotices::Stacking::replacesTheLast
                                                                     : DBusNotices::Stacking::besideTheOthers);
        for (const char *summary : {"first", "second", "third"}) {
            const qsizetype before = server.calls.size();
            notices.show(QString::fromLatin1(summary), QStringLiteral("body"));
            // Until the answer has come back too.
            if (oneAtATime)
                QTRY_VERIFY(server.calls.size() > before && notices.findChildren<QObject *>().isEmpty());
        }
        QTRY_COMPARE(server.calls.size(), shown.size());
        QTRY_VERIFY(notices.findChildren<QObject *>().isEmpty());
        QCOMPARE(server.calls.size(), shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            QCOMPARE(server.calls.at(i).summary, shown.at(i));
            QCOMPARE(server.calls.at(i).replaces, replaces.at(i));
        }
    }

    void withoutServerTheFailureIsLoggedNotWaitedFor()
    {
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(DBusNotices::service)));
        DBusNotices notices;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^notice not shown: ")));
        notices.show(QStringLiteral("summary"), QString());
        // Returned with the call still out: its failure comes to the event loop later.
        QVERIFY(!notices.findChildren<QObject *>().isEmpty());
        QTRY_VERIFY(notices.findChildren<QObject *>().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_DBusNotices)
#include "tst_DBusNotices.moc"

// Trust is an X11 session whose display offers XTEST.
#include "linux/X11AccessibilityTrust.h"

#include <QProcess>
#include <QTest>

using Obstacle = AccessibilityTrust::Obstacle;

// The session's values are passed in and not set in the environment, so each case can describe a
// session other than the one the test runs in.
class tst_X11AccessibilityTrust : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X11 display");
    }

    void trustFollowsTheSession_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<Obstacle>("obstacle");

        // The real display, so the trusted rows connect to a running server.
        const QByteArray display = qgetenv("DISPLAY");
        QTest::newRow("X11 session") << display << QByteArray("x11") << QByteArray() << true << Obstacle::unknown;
        // A missing session type is not held against the session as long as nothing points to
        // Wayland.
        QTest::newRow("session type not said") << display << QByteArray() << QByteArray() << true << Obstacle::unknown;
        QTest::newRow("XWayland under Wayland")
            << display << QByteArray("wayland") << QByteArray() << false << Obstacle::waylandSession;
        // Either sign of Wayland is enough, even though the X display itself can be reached.
        QTest::newRow("Wayland display beside X11")
            << display << QByteArray() << QByteArray("wayland-0") << false << Obstacle::waylandSession;
        QTest::newRow("no display") << QByteArray() << QByteArray("x11") << QByteArray() << false << Obstacle::noDisplay;
        // A name that leads to no server is reported like a missing one.
        QTest::newRow("unreachable display")
            << QByteArray(":987") << QByteArray("x11") << QByteArray() << false << Obstacle::noDisplay;
    }

    void trustFollowsTheSession()
    {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(bool, trusted);
        QFETCH(Obstacle, obstacle);

        X11AccessibilityTrust trust({display, sessionType, waylandDisplay});
        QCOMPARE(trust.isTrusted(), trusted);
        // The obstacle is compared only when trust is refused; the value in the trusted rows just
        // fills the column.
        if (!trusted)
            QCOMPARE(trust.obstacle(), obstacle);
    }

    void aServerWithoutXTestIsNotTrusted()
    {
        QProcess server;
        // With -displayfd 1 the server picks a free display number and writes it to its standard
        // output, which avoids a clash with running servers; -extension turns XTEST off.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-extension"), QStringLiteral("XTEST"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(server.waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 60000);
        // The line holds only the number, so "7" and its line break become ":7".
        const QByteArray display = ':' + server.readLine().trimmed();

        X11AccessibilityTrust withoutXTest({display, "x11", {}});
        QVERIFY(!withoutXTest.isTrusted());
        QCOMPARE(withoutXTest.obstacle(), Obstacle::noXTest);

        // Ended in an orderly way, because a QProcess destroyed while running kills its program.
        server.terminate();
        QVERIFY(server.waitForFinished(60000));
    }
};

// A GUI application keeps a display connection open: Xvfb resets, refusing connections
// for a moment, each time its last client leaves.
QTEST_MAIN(tst_X11AccessibilityTrust)
#include "tst_X11AccessibilityTrust.moc"

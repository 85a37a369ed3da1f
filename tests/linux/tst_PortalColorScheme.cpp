/*
 * Checks how the desktop's dark or light preference is read from the appearance portal over the
 * D-Bus session bus. A fake portal stands in for the real service, so a test can choose the first
 * answer and change it later. Answers arrive through the event loop and onChange, which is why the
 * tests set the callback first and then wait for the expected list of reports.
 */
#include "linux/PortalColorScheme.h"

#include "EventWaits.h"
#include "FakeAppearancePortal.h"

#include <QSignalSpy>
#include <QTest>

using Preference = DesktopColorScheme::Preference;

class tst_PortalColorScheme : public QObject
{
    Q_OBJECT

private slots:
    // 1 prefers dark, 2 light; "no preference" and values the portal does not define
    // leave it open.
    void portalAnswer_data()
    {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<Preference>("expected");
        QTest::newRow("prefers dark") << 1u << Preference::dark;
        QTest::newRow("prefers light") << 2u << Preference::light;
        QTest::newRow("no preference") << 0u << Preference::none;
        QTest::newRow("unknown value") << 7u << Preference::none;
    }

    void portalAnswer()
    {
        QFETCH(uint, scheme);
        QFETCH(Preference, expected);
        FakeAppearancePortal portal(scheme);
        // The portal has to be on the bus before the reader is built, so that its first request
        // finds someone to answer.
        QVERIFY(portal.start());

        PortalColorScheme colorScheme(QDBusConnection::sessionBus());
        QList<Preference> heard;
        colorScheme.onChange = [&](Preference preference) { heard.append(preference); };
        // Answered asynchronously, through onChange set after construction.
        QTRY_COMPARE(heard, QList<Preference>{expected});
        QCOMPARE(colorScheme.preference(), expected);
    }

    void followsTheSettingWhileRunning()
    {
        // Starting from light makes the later switch to 1 (dark) a real change.
        FakeAppearancePortal portal(2);
        QVERIFY(portal.start());
        PortalColorScheme colorScheme(QDBusConnection::sessionBus());
        QList<Preference> heard;
        colorScheme.onChange = [&](Preference preference) { heard.append(preference); };
        QTRY_COMPARE(heard, QList<Preference>{Preference::light});

        portal.changeColorScheme(1);
        // The whole history is compared, so a repeated report of light would fail as well as a
        // missing dark.
        QTRY_COMPARE(heard, (QList<Preference>{Preference::light, Preference::dark}));
        QCOMPARE(colorScheme.preference(), Preference::dark);
    }

    // Without a portal, or a bus, nothing is ever reported and the preference stays open.
    void withoutPortalNothingIsReported()
    {
        PortalColorScheme colorScheme(QDBusConnection::sessionBus());
        // A connection looked up by an unknown name is simply not connected, which stands for a
        // system without a bus.
        PortalColorScheme withoutBus(QDBusConnection(QStringLiteral("no such bus")));
        int heard = 0;
        colorScheme.onChange = [&](Preference) { ++heard; };
        withoutBus.onChange = [&](Preference) { ++heard; };
        // Delivers what is already queued, so that a report made during construction would be
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(heard, 0);
        QCOMPARE(colorScheme.preference(), Preference::none);
        QCOMPARE(withoutBus.preference(), Preference::none);
    }
};

QTEST_GUILESS_MAIN(tst_PortalColorScheme)
#include "tst_PortalColorScheme.moc"

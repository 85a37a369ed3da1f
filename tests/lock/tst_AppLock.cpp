/*
 * Drives an AppLock over a fake clock, a fake prompt and fake session events, and checks when it
 * locks, when it asks and which message it leaves. The usual path is configure() to set the rule,
 * refreshOnShow() to apply it to the visible state, then an answered prompt or markUnlocked() to
 * open it, and a panel hide to start the relock interval. Two answers are kept apart throughout:
 * isLocked() is what the panel shows now, while wouldRequireUnlock() is what the rule would decide
 * at the next show. Each test builds its own lock and fakes, so nothing carries over from one to
 * the next.
 */
#include "lock/AppLock.h"
#include "preferences/SettingsStore.h"

#include "EventWaits.h"
#include "FakeClock.h"
#include "FakeDeviceOwnerAuthentication.h"
#include "FakeSessionLockEvents.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Result = DeviceOwnerAuthentication::Result;

// addColumn and QFETCH store these values in a QVariant, so both types must be known to the
// meta-type system. The macro has to stand outside any namespace and before the first use as a
// column type.
Q_DECLARE_METATYPE(DeviceOwnerAuthentication::Result)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Compared letter for letter with failureMessage(), so a change of wording in the lock has to be
// made here too.
const QString notUnlocked = QStringLiteral("Not unlocked. Press ↵ to try again.");
const QString authenticationFailed = QStringLiteral("Authentication failed.");

// One lock over fakes, with a clock the test moves.
struct LockFixture
{
    FakeClock clock;
    FakeDeviceOwnerAuthentication authentication;
    FakeSessionLockEvents events;
    // Declared last, so it is built after the three fakes it is given and destroyed before them.
    AppLock lock{clock, authentication, &events};

    // Converts to whole milliseconds: 299 becomes 299000 ms, one second short of the five-minute
    // limit.
    void advance(double seconds) { clock.advance(std::chrono::milliseconds(qint64(seconds * 1000))); }

    // Takes the hide time from the lock's own clock, so a later advance() counts from this moment.
    void hidePanel() { lock.logic().panelDidHide(lock.clock().now()); }

    // On, shown and unlocked through the panel's own prompt.
    void unlockThroughPanel()
    {
        lock.configure(true, RelockInterval::minutes5);
        lock.refreshOnShow();
        QVERIFY(lock.isLocked());
        // The prompt opens later, from the event loop, so the answer has to wait until
        // openPrompts() reports it.
        lock.requestUnlock();
        QTRY_COMPARE(authentication.openPrompts(), 1);
        authentication.answer(Result::succeeded);
        QVERIFY(!lock.isLocked());
    }
};

} // namespace

class tst_AppLock : public QObject
{
    Q_OBJECT

private slots:
    // The default rule is off with a five-minute interval, and a show under that rule leaves the
    // panel open.
    void startsOpen()
    {
        LockFixture f;
        QVERIFY(!f.lock.isLocked());
        QVERIFY(!f.lock.isAuthenticating());
        QCOMPARE(f.lock.failureMessage(), std::nullopt);
        QCOMPARE(f.lock.logic(), PanelLockLogic(false, RelockInterval::minutes5));
        f.lock.refreshOnShow();
        QVERIFY(!f.lock.isLocked());
    }

    void turningOnLocksTheNextShow()
    {
        LockFixture f;
        QSignalSpy locked(&f.lock, &AppLock::isLockedChanged);
        f.lock.configure(true, RelockInterval::minutes5);
        // configure() changes only the rule: the visible state stays open until refreshOnShow()
        // applies it.
        QVERIFY(!f.lock.isLocked());
        QVERIFY(f.lock.wouldRequireUnlock());
        f.lock.refreshOnShow();
        QVERIFY(f.lock.isLocked());
        // A show while already locked changes nothing, so the spy still holds the single signal of
        // the first one.
        f.lock.refreshOnShow();
        QCOMPARE(locked.count(), 1);
    }

    // The settings turn the lock on after their own authentication: the user is not
    // asked again, and the interval runs from the panel's next hide.
    void turningOnFromTheSettingsCountsAsAnUnlock()
    {
        LockFixture f;
        f.lock.configure(true, RelockInterval::minutes5);
        f.lock.markUnlocked();
        QVERIFY(!f.lock.wouldRequireUnlock());
        // An hour is far beyond the interval, but the panel has not been hidden yet, so nothing is
        // counting.
        f.advance(3600);
        QVERIFY(!f.lock.wouldRequireUnlock());
        f.lock.refreshOnShow();
        QVERIFY(!f.lock.isLocked());
        f.hidePanel();
        // The limit is inclusive: 299 s after the hide is still open, and one more second reaches
        // 300 s and asks again.
        f.advance(299);
        QVERIFY(!f.lock.wouldRequireUnlock());
        f.advance(1);
        QVERIFY(f.lock.wouldRequireUnlock());
        f.lock.refreshOnShow();
        QVERIFY(f.lock.isLocked());
    }

    // The privacy page's way through the real settings: authenticate, store the
    // setting (which configures the lock), mark unlocked.
    void followsTheSettings()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.ini"));
        {
            // The first store writes one minute and goes out of scope, so the second starts with
            // the value already stored and follow() has to take it over without any change being
            // signalled.
            SettingsStore settings(std::make_unique<QSettings>(path, QSettings::IniFormat));
            settings.set(SettingsKey::relockInterval, rawValue(RelockInterval::minute1));
        }
        SettingsStore settings(std::make_unique<QSettings>(path, QSettings::IniFormat));
        LockFixture f;
        f.lock.follow(settings);
        QCOMPARE(f.lock.logic(), PanelLockLogic(false, RelockInterval::minute1));

        bool authenticated = false;
        // Unlike requestUnlock(), authenticate() opens its prompt at once and reports inside
        // answer(), so no waiting is needed here.
        f.lock.authenticate(QStringLiteral("Turn on the lock"), [&](bool ok) { authenticated = ok; });
        f.authentication.answer(Result::succeeded);
        QVERIFY(authenticated);
        // The lock is reconfigured before set() returns, which the next check relies on.
        QVERIFY(settings.set(SettingsKey::touchIDLockEnabled, true));
        QVERIFY(f.lock.logic().enabled);
        // Has to come after the setting is stored: turning the lock on leaves it without an
        // unlock, and the next show would lock.
        f.lock.markUnlocked();
        f.lock.refreshOnShow();
        QVERIFY(!f.lock.isLocked());
        f.hidePanel();
        // The stored minute is in force: 59 s stays open, 60 s does not.
        f.advance(59);
        QVERIFY(!f.lock.wouldRequireUnlock());
        f.advance(1);
        QVERIFY(f.lock.wouldRequireUnlock());

        // The interval has run out by now, yet switching off drops the demand at once.
        QVERIFY(settings.set(SettingsKey::touchIDLockEnabled, false));
        QVERIFY(!f.lock.wouldRequireUnlock());
    }

    // Calling configure() while the lock is already on replaces the interval and keeps the unlock.
    // Only going from off to on starts without one.
    void changingTheIntervalKeepsTheUnlock()
    {
        LockFixture f;
        f.unlockThroughPanel();
        f.lock.configure(true, RelockInterval::hour1);
        QVERIFY(f.lock.logic().unlocked);
        QCOMPARE(f.lock.logic().interval, RelockInterval::hour1);
    }

    void turningOffClearsTheLockedView()
    {
        LockFixture f;
        f.lock.configure(true, RelockInterval::minutes5);
        f.lock.refreshOnShow();
        f.lock.requestUnlock();
        QTRY_COMPARE(f.authentication.openPrompts(), 1);
        f.authentication.answer(Result::failed);
        QCOMPARE(f.lock.failureMessage(), authenticationFailed);

        // Takes effect on the visible state immediately, with no show in between, and removes the
        // failure message with it.
        f.lock.configure(false, RelockInterval::minutes5);
        QVERIFY(!f.lock.isLocked());
        QCOMPARE(f.lock.failureMessage(), std::nullopt);
        QVERIFY(!f.lock.wouldRequireUnlock());
    }

    void relocksAfterTheInterval()
    {
        LockFixture f;
        f.unlockThroughPanel();
        f.hidePanel();
        f.advance(299);
        f.lock.refreshOnShow();
        QVERIFY(!f.lock.isLocked());
        // The second hide starts the count afresh, so the 299 s before it do not add to the 300 s
        // after it.
        f.hidePanel();
        f.advance(300);
        QVERIFY(f.lock.wouldRequireUnlock());
        QVERIFY(!f.lock.isLocked()); // evaluated at the next show, not before
        f.lock.refreshOnShow();
        QVERIFY(f.lock.isLocked());
    }

    void systemEventsLock_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("locked");
        QTest::newRow("on") << true << true << true;
        QTest::newRow("off") << false << true << false;
        // With no way to authenticate, a system event must not lock, as the user could not get
        // back in.
        QTest::newRow("on, no authentication") << true << false << false;
    }

    void systemEventsLock()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, available);
        QFETCH(bool, locked);

        LockFixture f;
        f.unlockThroughPanel();
        // An hour's interval, with the panel not hidden at all, leaves the event as the only thing
        // that can lock.
        f.lock.configure(enabled, RelockInterval::hour1);
        if (enabled)
            f.lock.markUnlocked();
        // Taken away only now, because unlocking through the panel above needs a working prompt.
        f.authentication.available = available;
        f.events.fire();
        QCOMPARE(f.lock.isLocked(), locked);
        // The next show is locked whatever the interval.
        f.lock.refreshOnShow();
        QCOMPARE(f.lock.isLocked(), locked);
    }

    // The events outlive the lock: a lock that is gone lets go of their handler, so a
    // later event reaches nothing (under AddressSanitizer a held handler would read
    // freed memory).
    void eventsAfterTheLockIsGoneAreIgnored()
    {
        FakeClock clock;
        FakeDeviceOwnerAuthentication authentication;
        FakeSessionLockEvents events;
        {
            AppLock lock(clock, authentication, &events);
            lock.configure(true, RelockInterval::minutes5);
            QVERIFY(events.onLock);
            // The event locks straight away, without a refreshOnShow() first.
            events.fire();
            QVERIFY(lock.isLocked());
        }
        QVERIFY(!events.onLock);
        events.fire();
    }

    void withoutAuthenticationItNeverEngages()
    {
        LockFixture f;
        f.authentication.available = false;
        f.lock.configure(true, RelockInterval::minutes5);
        f.lock.refreshOnShow();
        QVERIFY(!f.lock.isLocked());
        QVERIFY(!f.lock.wouldRequireUnlock());
        // Starts as true so that only a callback reporting false can satisfy the check. The
        // refusal comes before authenticate() returns, with no prompt and no message.
        bool answer = true;
        f.lock.authenticate(QStringLiteral("reason"), [&](bool ok) { answer = ok; });
        QVERIFY(!answer);
        QCOMPARE(f.authentication.openPrompts(), 0);
        QCOMPARE(f.lock.failureMessage(), std::nullopt);
        QVERIFY(!f.lock.isAuthenticating());
        // The rule still holds the lock: once authentication is back, the show locks.
        f.authentication.available = true;
        f.lock.refreshOnShow();
        QVERIFY(f.lock.isLocked());
    }

    void unlockOutcome_data()
    {
        QTest::addColumn<Result>("result");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("succeeded") << Result::succeeded << false << std::optional<QString>();
        // Cancelling and failing both stay locked and differ only in the message.
        QTest::newRow("cancelled") << Result::cancelled << true << std::optional(notUnlocked);
        QTest::newRow("failed") << Result::failed << true << std::optional(authenticationFailed);
    }

    void unlockOutcome()
    {
        QFETCH(Result, result);
        QFETCH(bool, locked);
        QFETCH(std::optional<QString>, message);

        LockFixture f;
        f.lock.configure(true, RelockInterval::minutes5);
        f.lock.refreshOnShow();
        // Created just before the request, so it counts one change to true and one to false, two
        // in all. The repeated presses must add none.
        QSignalSpy authenticating(&f.lock, &AppLock::isAuthenticatingChanged);
        f.lock.requestUnlock();
        // A second press before the prompt opened starts no second one.
        f.lock.requestUnlock();
        QCOMPARE(f.authentication.openPrompts(), 0); // started as a task, not inline
        QTRY_COMPARE(f.authentication.openPrompts(), 1);
        QCOMPARE(f.authentication.reasons, QStringList{QStringLiteral("Unlock your Quorvane history")});
        QVERIFY(f.lock.isAuthenticating());
        QTRY_COMPARE(f.authentication.raises, 1);

        // Nor does one while the prompt is up: it brings the prompt back to the front and
        // leaves no failure message.
        f.lock.requestUnlock();
        // Runs the event loop once, so a second prompt queued by mistake would have opened before
        // the count is checked.
        QTest::qWait(0);
        QCOMPARE(f.authentication.openPrompts(), 1);
        QCOMPARE(f.authentication.raises, 2);
        QCOMPARE(f.lock.failureMessage(), std::nullopt);

        f.authentication.answer(result);
        QCOMPARE(f.lock.isLocked(), locked);
        QCOMPARE(f.lock.failureMessage(), message);
        QVERIFY(!f.lock.isAuthenticating());
        QCOMPARE(authenticating.count(), 2);
        QCOMPARE(f.lock.logic().unlocked, !locked);

        // The panel clears the message when it shows again.
        f.lock.refreshOnShow();
        QCOMPARE(f.lock.failureMessage(), std::nullopt);
    }

    // A cancelled authenticate() leaves no message, while a cancelled requestUnlock() leaves the
    // one about trying again. The older failure text goes as well.
    void cancelClearsAnEarlierFailure()
    {
        LockFixture f;
        f.lock.configure(true, RelockInterval::minutes5);
        f.lock.refreshOnShow();
        f.lock.requestUnlock();
        QTRY_COMPARE(f.authentication.openPrompts(), 1);
        f.authentication.answer(Result::failed);
        bool answer = true;
        f.lock.authenticate(QStringLiteral("Turn on the lock"), [&](bool ok) { answer = ok; });
        f.authentication.answer(Result::cancelled);
        QVERIFY(!answer);
        QCOMPARE(f.lock.failureMessage(), std::nullopt);
    }

    void authenticateRunsOneAtATime()
    {
        LockFixture f;
        QList<bool> answers;
        f.lock.authenticate(QStringLiteral("first"), [&](bool ok) { answers.append(ok); });
        f.lock.authenticate(QStringLiteral("second"), [&](bool ok) { answers.append(ok); });
        // The second request is refused at once while the first prompt stays open, and its reason
        // does not reach the prompt.
        QCOMPARE(answers, QList<bool>{false});
        f.authentication.answer(Result::succeeded);
        QCOMPARE(answers, (QList<bool>{false, true}));
        QCOMPARE(f.authentication.reasons, QStringList{QStringLiteral("first")});
        QVERIFY(!f.lock.logic().enabled); // authenticating changes nothing about the setting
    }

    void requestUnlockWhileOpenDoesNothing()
    {
        LockFixture f;
        f.lock.requestUnlock();
        // Gives a wrongly queued prompt the chance to open before the counts are read.
        QTest::qWait(0);
        QCOMPARE(f.authentication.openPrompts(), 0);
        QCOMPARE(f.authentication.raises, 0);
    }

    void replyAfterTheLockIsGoneIsIgnored()
    {
        FakeClock clock;
        FakeDeviceOwnerAuthentication authentication;
        bool called = false;
        {
            AppLock lock(clock, authentication);
            // The prompt is still open when the lock is destroyed, so the answer below arrives
            // with nobody left to take it and the callback must not run.
            lock.authenticate(QStringLiteral("reason"), [&](bool) { called = true; });
        }
        authentication.answer(Result::succeeded);
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(tst_AppLock)
#include "tst_AppLock.moc"

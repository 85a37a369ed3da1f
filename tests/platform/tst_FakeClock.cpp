/*
 * Steps a fake clock by hand with advance() and checks which timers fire, in which order, and what
 * now() reads while they do. Each test builds its own clock and timers, so no state passes from
 * one to the next, and the handlers record what fired in local variables that are compared after
 * each step.
 */
#include "FakeClock.h"

#include <QObject>
#include <QStringList>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// The fake every timed test relies on: timers fire in due order at their due time.
class tst_FakeClock : public QObject
{
    Q_OBJECT

private slots:
    void firesDueTimersInOrderAtTheirTime()
    {
        FakeClock clock;
        const QDateTime start = clock.now();
        QObject owner;
        QStringList fired;
        auto arm = [&](const QString &name, std::chrono::milliseconds delay) {
            ClockTimer *timer = clock.createTimer(&owner);
            // name and delay are copied because the handler runs after arm has returned;
            // everything else is a local of the test and can be held by reference.
            QObject::connect(timer, &ClockTimer::timeout, [&, name, delay] {
                fired.append(name);
                // Inside a handler the clock must read the timer's own due time, so "early" sees
                // 100 although the step ends at 500.
                QCOMPARE(start.msecsTo(clock.now()), delay.count());
            });
            timer->start(delay);
            return timer;
        };
        arm(QStringLiteral("late"), 300ms);
        arm(QStringLiteral("early"), 100ms);
        arm(QStringLiteral("tie-first"), 200ms);
        arm(QStringLiteral("tie-second"), 200ms);
        arm(QStringLiteral("beyond"), 2s);

        clock.advance(500ms);
        QCOMPARE(fired, (QStringList{"early", "tie-first", "tie-second", "late"}));
        QCOMPARE(start.msecsTo(clock.now()), 500);
        QCOMPARE(clock.activeTimerCount(), 1);
        // "beyond" is due at 2000 and the clock stands at 500, which leaves 1500.
        QCOMPARE(clock.nextDueInMs(), 1500);
    }

    void timerStartedByATimeoutFiresWithinTheStep()
    {
        FakeClock clock;
        QObject owner;
        ClockTimer *timer = clock.createTimer(&owner);
        int shots = 0;
        QObject::connect(timer, &ClockTimer::timeout, [&] {
            if (++shots < 5)
                timer->start(100ms);
        });
        timer->start(100ms);
        clock.advance(350ms);
        // Shots fall due at 100, 200 and 300; the fourth, at 400, lies past 350. The next step
        // reaches 1350 and takes in those at 400 and 500, and the fifth does not rearm.
        QCOMPARE(shots, 3);
        clock.advance(1s);
        QCOMPARE(shots, 5);
        QVERIFY(!timer->isActive());
    }

    void stoppedRestartedAndDestroyedTimers()
    {
        FakeClock clock;
        QObject owner;
        int shots = 0;
        ClockTimer *stopped = clock.createTimer(&owner);
        QObject::connect(stopped, &ClockTimer::timeout, [&] { ++shots; });
        stopped->start(10ms);
        stopped->stop();

        ClockTimer *restarted = clock.createTimer(&owner);
        QObject::connect(restarted, &ClockTimer::timeout, [&] { shots += 10; });
        restarted->start(10ms);
        restarted->start(50ms); // replaces the pending shot

        {
            std::unique_ptr<ClockTimer> gone(clock.createTimer(nullptr));
            QObject::connect(gone.get(), &ClockTimer::timeout, [&] { shots += 100; });
            gone->start(10ms);
        }
        clock.advance(20ms);
        QCOMPARE(shots, 0);
        // The two steps add up to exactly 50, so a timer due at the very end of a step fires in
        // it.
        clock.advance(30ms);
        QCOMPARE(shots, 10);
    }

    void timeZoneIsTheClocksOwn()
    {
        FakeClock clock(QDateTime(QDate(2026, 6, 1), QTime(0, 0), QTimeZone::utc()),
                        QTimeZone(QByteArrayLiteral("Asia/Kolkata")));
        QCOMPARE(clock.timeZone().id(), QByteArrayLiteral("Asia/Kolkata"));
        QCOMPARE(clock.now().timeSpec(), Qt::UTC);
        clock.setTimeZone(QTimeZone::utc());
        QCOMPARE(clock.timeZone(), QTimeZone::utc());
    }
};

QTEST_GUILESS_MAIN(tst_FakeClock)
#include "tst_FakeClock.moc"

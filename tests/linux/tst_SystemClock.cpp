/*
 * Checks a clock that supplies the current UTC time, the time zone in force and one-shot timers.
 * The timers report through a timeout signal delivered by the event loop, so the tests observe
 * them with a signal spy that runs the loop while waiting. The time zone test changes the TZ
 * variable of the whole process and puts it back for the tests after it.
 */
#include "platform/ClockTimer.h"
#include "linux/SystemClock.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <memory>

using namespace std::chrono_literals;

class tst_SystemClock : public QObject
{
    Q_OBJECT

private slots:
    void nowIsTheSystemTimeInUtc()
    {
        SystemClock clock;
        // Readings before and after bracket the clock's answer, so no tolerance has to be guessed.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QDateTime now = clock.now();
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(now.timeSpec(), Qt::UTC);
        QVERIFY(now >= before);
        QVERIFY(now <= after);
    }

    void timeZoneFollowsTZWhileRunning()
    {
        const QByteArray saved = qgetenv("TZ");
        SystemClock clock;
        qputenv("TZ", "Asia/Kolkata");
        const QDateTime instant(QDate(2026, 1, 15), QTime(12, 0), QTimeZone::utc());
        // 19800 s are 5 h 30 min east of UTC, and -10800 s below are 3 h west. One clock object
        // answers both times, so a zone remembered from the first call would fail.
        QCOMPARE(clock.timeZone().offsetFromUtc(instant), 19800);
        qputenv("TZ", "America/Sao_Paulo");
        QCOMPARE(clock.timeZone().offsetFromUtc(instant), -10800);
        // A null value means TZ was not set at all, which differs from set but empty; each state
        // is restored as it was.
        if (saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
    }

    void timerFiresOnceAfterItsDelay()
    {
        SystemClock clock;
        // No parent is given, so the unique_ptr is the timer's only owner.
        std::unique_ptr<ClockTimer> timer(clock.createTimer(nullptr));
        QSignalSpy spy(timer.get(), &ClockTimer::timeout);
        QElapsedTimer elapsed;
        elapsed.start();
        timer->start(30ms);
        QVERIFY(timer->isActive());
        QVERIFY(spy.wait(60000));
        // One millisecond below the delay is accepted, since elapsed() counts in whole
        // milliseconds.
        QVERIFY(elapsed.elapsed() >= 29);
        QVERIFY(!timer->isActive());
        QTest::qWait(60); // no second shot
        QCOMPARE(spy.count(), 1);
    }

    void stoppedTimerNeverFires()
    {
        SystemClock clock;
        std::unique_ptr<ClockTimer> timer(clock.createTimer(nullptr));
        QSignalSpy spy(timer.get(), &ClockTimer::timeout);
        timer->start(10ms);
        timer->stop();
        QVERIFY(!timer->isActive());
        // wait returns false once its time has passed without a signal; 100 ms is well beyond the
        // 10 ms delay.
        QVERIFY(!spy.wait(100));
    }

    void delaysBeyondOneTimerStepAreAccepted()
    {
        SystemClock clock;
        std::unique_ptr<ClockTimer> timer(clock.createTimer(nullptr));
        // 40 days are 3,456,000,000 ms, while a 32-bit int ends at 2,147,483,647. The test covers
        // starting and stopping, not the firing.
        timer->start(std::chrono::hours(24 * 40)); // longer than an int of milliseconds
        QVERIFY(timer->isActive());
        timer->stop();
    }
};

QTEST_GUILESS_MAIN(tst_SystemClock)
#include "tst_SystemClock.moc"

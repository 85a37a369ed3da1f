/*
 * Checks that scheduled actions run from the event loop, no earlier than their delay and sorted by
 * it, and only while the context object passed along with them is alive.
 */
#include "platform/linux/QtMonotonicClock.h"

#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

class tst_QtMonotonicClock : public QObject
{
    Q_OBJECT

private slots:
    void runsActionsAfterTheirDelayInOrder()
    {
        QtMonotonicClock clock;
        QObject context;
        QList<std::pair<int, std::chrono::milliseconds>> ran;
        const std::chrono::milliseconds start = clock.elapsed();
        // The longer delay is scheduled first, so the expected order 1, 2 can only come from the
        // delays and not from the order of the calls.
        clock.schedule(30ms, &context, [&] { ran.append({2, clock.elapsed() - start}); });
        clock.schedule(10ms, &context, [&] { ran.append({1, clock.elapsed() - start}); });
        QTRY_COMPARE(ran.size(), 2);
        QCOMPARE(ran.at(0).first, 1);
        QCOMPARE(ran.at(1).first, 2);
        QVERIFY(ran.at(0).second >= 10ms);
        QVERIFY(ran.at(1).second >= 30ms);
        QVERIFY(clock.elapsed() >= start);
    }

    void dropsActionsWhoseContextIsGone()
    {
        QtMonotonicClock clock;
        auto context = std::make_unique<QObject>();
        QObject witness;
        bool dropped = true, later = false;
        clock.schedule(5ms, context.get(), [&] { dropped = false; });
        // The witness is due 15 ms after the dropped action, so once it has run, the other has had
        // its turn and would have cleared the flag.
        clock.schedule(20ms, &witness, [&] { later = true; });
        context.reset();
        QTRY_VERIFY(later);
        QVERIFY(dropped);
    }
};

QTEST_GUILESS_MAIN(tst_QtMonotonicClock)
#include "tst_QtMonotonicClock.moc"

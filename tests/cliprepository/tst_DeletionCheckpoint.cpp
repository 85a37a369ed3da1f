#include "storage/DeletionCheckpoint.h"

#include "records/DatabaseError.h"

#include "FakeClock.h"

#include <QLoggingCategory>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include <sqlite3.h>

using namespace std::chrono_literals;

namespace {

// A checkpoint that reports busy a given number of times, then finishes.
struct ScriptedCheckpoint
{
    std::atomic<int> busyAnswers = 0;
    std::atomic<int> calls = 0;

    std::function<void()> function()
    {
        return [this] {
            ++calls;
            if (busyAnswers > 0) {
                --busyAnswers;
                throw DatabaseError{SQLITE_BUSY, QStringLiteral("the checkpoint could not finish"), {}};
            }
        };
    }
};

} // namespace

class tst_DeletionCheckpoint : public QObject
{
    Q_OBJECT

private slots:
    // Every busy answer logs a warning; here they are the point.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.warning=false")); }

    void finishedCheckpointOwesNothing();
    void busyCheckpointStaysOwedUntilOneFinishes();
    void clockTimerRetriesWithDoublingDelays();
    void retryDelayDoublesUpToTheMaximumAndResets();
    void nothingOwedMeansNoCheckpoint();
    void retriesGoThroughTheDispatcher();
    void deletionDuringARunningAttemptIsCheckpointedToo();
    void concurrentDeletionsAndSettlesEndSettled();
};

void tst_DeletionCheckpoint::finishedCheckpointOwesNothing()
{
    FakeClock clock;
    ScriptedCheckpoint script;
    DeletionCheckpoint checkpoint(script.function(), clock);
    checkpoint.afterDeletion();
    QVERIFY(!checkpoint.isOwed());
    QCOMPARE(script.calls, 1);
    QCOMPARE(clock.activeTimerCount(), 0);
}

void tst_DeletionCheckpoint::busyCheckpointStaysOwedUntilOneFinishes()
{
    FakeClock clock;
    ScriptedCheckpoint script;
    script.busyAnswers = 2;
    DeletionCheckpoint checkpoint(script.function(), clock, 1h);
    checkpoint.afterDeletion();
    QVERIFY(checkpoint.isOwed());
    QVERIFY(!checkpoint.settle());
    QVERIFY(checkpoint.isOwed());
    QVERIFY(checkpoint.settle());
    QVERIFY(!checkpoint.isOwed());
    QCOMPARE(script.calls, 3);
    QCOMPARE(clock.activeTimerCount(), 0); // the pending retry is called off
}

void tst_DeletionCheckpoint::clockTimerRetriesWithDoublingDelays()
{
    FakeClock clock;
    ScriptedCheckpoint script;
    script.busyAnswers = 3;
    DeletionCheckpoint checkpoint(script.function(), clock, 1s, 1min);
    checkpoint.afterDeletion();
    QCOMPARE(script.calls, 1);
    QCOMPARE(clock.nextDueInMs(), 1000);
    clock.advance(999ms);
    QCOMPARE(script.calls, 1);
    clock.advance(1ms);
    QCOMPARE(script.calls, 2);
    QCOMPARE(clock.nextDueInMs(), 2000);
    clock.advance(2s);
    QCOMPARE(script.calls, 3);
    QCOMPARE(clock.nextDueInMs(), 4000);
    clock.advance(4s);
    QCOMPARE(script.calls, 4);
    QVERIFY(!checkpoint.isOwed());
    QCOMPARE(clock.activeTimerCount(), 0);
    clock.advance(1h);
    QCOMPARE(script.calls, 4);
}

void tst_DeletionCheckpoint::retryDelayDoublesUpToTheMaximumAndResets()
{
    FakeClock clock;
    ScriptedCheckpoint script;
    script.busyAnswers = 4;
    DeletionCheckpoint checkpoint(script.function(), clock, 1s, 4s);
    QCOMPARE(checkpoint.retryDelay(), 1s);
    checkpoint.afterDeletion();
    QCOMPARE(checkpoint.retryDelay(), 2s);
    checkpoint.settle();
    QCOMPARE(checkpoint.retryDelay(), 4s);
    checkpoint.settle();
    checkpoint.settle();
    QCOMPARE(checkpoint.retryDelay(), 4s);
    QVERIFY(checkpoint.settle());
    QCOMPARE(checkpoint.retryDelay(), 1s);
}

void tst_DeletionCheckpoint::nothingOwedMeansNoCheckpoint()
{
    FakeClock clock;
    ScriptedCheckpoint script;
    DeletionCheckpoint checkpoint(script.function(), clock);
    QVERIFY(checkpoint.settle());
    QCOMPARE(script.calls, 0);
}

void tst_DeletionCheckpoint::retriesGoThroughTheDispatcher()
{
    FakeClock clock;
    ScriptedCheckpoint script;
    script.busyAnswers = 1;
    DeletionCheckpoint checkpoint(script.function(), clock, 1s);
    QList<std::function<void()>> handedOver;
    checkpoint.setRetryDispatcher([&](std::function<void()> attempt) { handedOver.append(std::move(attempt)); });
    checkpoint.afterDeletion();
    clock.advance(1s);
    QCOMPARE(script.calls, 1); // not run on the timer's thread
    QCOMPARE(handedOver.size(), 1);
    handedOver.takeFirst()();
    QCOMPARE(script.calls, 2);
    QVERIFY(!checkpoint.isOwed());
}

// Another thread deletes while this thread's checkpoint runs: that deletion may not be
// in the checkpoint, so this attempt goes again before it reports nothing owed.
void tst_DeletionCheckpoint::deletionDuringARunningAttemptIsCheckpointedToo()
{
    FakeClock clock;
    int calls = 0;
    DeletionCheckpoint *self = nullptr;
    DeletionCheckpoint checkpoint(
        [&] {
            if (++calls == 1) {
                std::thread other([&] { self->afterDeletion(); });
                other.join();
            }
        },
        clock);
    self = &checkpoint;
    checkpoint.afterDeletion();
    QCOMPARE(calls, 2);
    QVERIFY(!checkpoint.isOwed());
}

void tst_DeletionCheckpoint::concurrentDeletionsAndSettlesEndSettled()
{
    FakeClock clock;
    std::atomic<int> calls = 0;
    DeletionCheckpoint checkpoint(
        [&] {
            // Every third attempt meets a reader.
            if (++calls % 3 == 0)
                throw DatabaseError{SQLITE_BUSY, QStringLiteral("busy"), {}};
        },
        clock, 1ms);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&checkpoint, t] {
            for (int i = 0; i < 200; ++i) {
                if ((i + t) % 2)
                    checkpoint.afterDeletion();
                else
                    checkpoint.settle();
                (void)checkpoint.isOwed();
                (void)checkpoint.retryDelay();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // Queued timer starts and stops from the other threads arrive here.
    QCoreApplication::processEvents();
    while (!checkpoint.settle()) {
    }
    QVERIFY(!checkpoint.isOwed());
    QCoreApplication::processEvents();
    QCOMPARE(clock.activeTimerCount(), 0);
}

QTEST_GUILESS_MAIN(tst_DeletionCheckpoint)
#include "tst_DeletionCheckpoint.moc"

#include "storage/DeletionCheckpoint.h"

#include "records/DatabaseError.h"

#include "EventWaits.h"
#include "FakeClock.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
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
    // Busy answers are what these cases are about; only a long one logs a warning.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.warning=false")); }

    void finishedCheckpointOwesNothing();
    void busyCheckpointStaysOwedUntilOneFinishes();
    void clockTimerRetriesWithDoublingDelays();
    void retryDelayDoublesUpToTheMaximumAndResets();
    void nothingOwedMeansNoCheckpoint();
    void retriesGoThroughTheDispatcher();
    void deletionDuringARunningAttemptIsCheckpointedToo();
    void concurrentDeletionsAndSettlesEndSettled();
    void onlyACheckpointOwedForLongIsWarnedOfOnce();
    void readersLeavingBringTheNextAttempt();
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

// A reader in the way is the usual case: each busy answer is a debugging line. Only
// once the retries have reached their longest delay is the checkpoint worth a warning,
// and one per owed checkpoint.
void tst_DeletionCheckpoint::onlyACheckpointOwedForLongIsWarnedOfOnce()
{
    QLoggingCategory::setFilterRules(QString());
    const auto restore =
        qScopeGuard([] { QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.warning=false")); });
    QTest::failOnWarning(QRegularExpression(QStringLiteral("did not finish")));
    FakeClock clock;
    ScriptedCheckpoint script;
    script.busyAnswers = 6;
    DeletionCheckpoint checkpoint(script.function(), clock, 1s, 4s);
    checkpoint.afterDeletion(); // busy; retried in 1 s
    clock.advance(1s);          // busy; retried in 2 s
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^checkpoint after deletion has not finished")));
    clock.advance(2s); // busy, to be retried at the longest delay: warned
    clock.advance(4s); // busy again: not warned again
    clock.advance(4s);
    clock.advance(4s);
    QVERIFY(checkpoint.isOwed());
    clock.advance(4s);
    QVERIFY(!checkpoint.isOwed());
    QCOMPARE(script.calls, 7);
}

// The last reader leaving brings an attempt at once, through the dispatcher, and one
// per burst of readers leaving; with nothing owed it brings none.
void tst_DeletionCheckpoint::readersLeavingBringTheNextAttempt()
{
    FakeClock clock;
    ScriptedCheckpoint script;
    DeletionCheckpoint checkpoint(script.function(), clock, 1h);
    std::vector<std::function<void()>> dispatched;
    checkpoint.setRetryDispatcher([&](std::function<void()> attempt) { dispatched.push_back(std::move(attempt)); });
    checkpoint.readersLeft();
    QVERIFY(dispatched.empty());

    script.busyAnswers = 1;
    checkpoint.afterDeletion();
    QVERIFY(checkpoint.isOwed());
    checkpoint.readersLeft();
    checkpoint.readersLeft();
    QCOMPARE(dispatched.size(), std::size_t(1));
    dispatched.front()();
    QVERIFY(!checkpoint.isOwed());
    QCOMPARE(script.calls, 2);

    // Without a dispatcher it runs on the checkpoint's thread, never on the reader's.
    checkpoint.setRetryDispatcher({});
    script.busyAnswers = 1;
    checkpoint.afterDeletion();
    std::thread reader([&] { checkpoint.readersLeft(); });
    reader.join();
    QCOMPARE(script.calls, 3);
    QTRY_VERIFY(!checkpoint.isOwed());
    QCOMPARE(script.calls, 4);
}

QTEST_GUILESS_MAIN(tst_DeletionCheckpoint)
#include "tst_DeletionCheckpoint.moc"

#include "storage/DeletionCheckpoint.h"

#include "storage/database/DatabaseError.h"

#include <QTest>

#include <sqlite3.h>

using namespace std::chrono_literals;

namespace {

// A checkpoint that reports busy a given number of times, then finishes.
struct ScriptedCheckpoint
{
    int busyAnswers = 0;
    int calls = 0;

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
    void finishedCheckpointOwesNothing();
    void busyCheckpointStaysOwedUntilOneFinishes();
    void timerRetriesWhileAnEventLoopRuns();
    void retryDelayDoublesUpToTheMaximumAndResets();
    void nothingOwedMeansNoCheckpoint();
};

void tst_DeletionCheckpoint::finishedCheckpointOwesNothing()
{
    ScriptedCheckpoint script;
    DeletionCheckpoint checkpoint(script.function());
    checkpoint.afterDeletion();
    QVERIFY(!checkpoint.isOwed());
    QCOMPARE(script.calls, 1);
}

void tst_DeletionCheckpoint::busyCheckpointStaysOwedUntilOneFinishes()
{
    ScriptedCheckpoint script{2};
    DeletionCheckpoint checkpoint(script.function(), 1h);
    checkpoint.afterDeletion();
    QVERIFY(checkpoint.isOwed());
    QVERIFY(!checkpoint.settle());
    QVERIFY(checkpoint.isOwed());
    QVERIFY(checkpoint.settle());
    QVERIFY(!checkpoint.isOwed());
    QCOMPARE(script.calls, 3);
}

void tst_DeletionCheckpoint::timerRetriesWhileAnEventLoopRuns()
{
    ScriptedCheckpoint script{3};
    DeletionCheckpoint checkpoint(script.function(), 0ms);
    checkpoint.afterDeletion();
    QVERIFY(checkpoint.isOwed());
    QTRY_VERIFY(!checkpoint.isOwed());
    QCOMPARE(script.calls, 4);
}

void tst_DeletionCheckpoint::retryDelayDoublesUpToTheMaximumAndResets()
{
    ScriptedCheckpoint script{4};
    DeletionCheckpoint checkpoint(script.function(), 1s, 4s);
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
    ScriptedCheckpoint script;
    DeletionCheckpoint checkpoint(script.function());
    QVERIFY(checkpoint.settle());
    QCOMPARE(script.calls, 0);
}

QTEST_GUILESS_MAIN(tst_DeletionCheckpoint)
#include "tst_DeletionCheckpoint.moc"

#include "SanitizedBuild.h"

#include "concurrency/FutureHandOff.h"

#include <QObject>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

class tst_FutureHandOff : public QObject
{
    Q_OBJECT

private slots:
    // Work that ends while its hand-off is being set up, many times over, as every new
    // clip's rows do: each result arrives once, on the context's thread, from the event
    // loop.
    void eachResultArrivesOnceOnTheContextsThread()
    {
        // Enough that a hand-off racing the finish (a continuation run twice) shows.
        const int runs = int(unlessSanitized(200000, 20000));
        QThreadPool pool;
        QObject context;
        QList<int> arrivals(runs, 0);
        int delivered = 0;
        bool wrongThread = false;
        bool starting = false;
        bool insideTheCall = false;
        for (int i = 0; i < runs; ++i) {
            starting = true;
            whenFinished(QtConcurrent::run(&pool, [i] { return i; }), &context, [&, i](const QFuture<int> &done) {
                insideTheCall |= starting;
                wrongThread |= QThread::currentThread() != context.thread();
                if (done.result() == i)
                    ++arrivals[i];
                ++delivered;
            });
            starting = false;
            if (i % 64 == 0)
                QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(delivered, runs, 60000);
        QCoreApplication::processEvents();
        QCOMPARE(delivered, runs);
        QVERIFY(!wrongThread);
        QVERIFY(!insideTheCall);
        QCOMPARE(arrivals.count(1), runs);
    }

    void nothingArrivesOnceTheContextIsGone()
    {
        QThreadPool pool;
        QSemaphore release;
        int delivered = 0;
        auto context = std::make_unique<QObject>();
        whenFinished(QtConcurrent::run(&pool, [&release] {
                         release.acquire();
                         return 1;
                     }),
                     context.get(), [&delivered](const QFuture<int> &) { ++delivered; });
        context.reset();
        release.release();
        pool.waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(delivered, 0);
    }
};

QTEST_GUILESS_MAIN(tst_FutureHandOff)
#include "tst_FutureHandOff.moc"

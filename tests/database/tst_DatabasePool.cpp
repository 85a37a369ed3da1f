/*
 * Tests DatabasePool with real files and threads: reads beside an open write, rollback,
 * preparation of connections, checkpoints, reopening the writer, and observations that fetch again
 * after commits. Fetch functions run on another thread and results arrive on the test's thread, so
 * they come in only while its event loop runs, which the QTRY_ macros and processEvents() take
 * care of. Latches and semaphores put the threads in a fixed order where a test depends on it.
 * init() leaves one row, 'a', in item, and the expected counts start from there.
 */
#include "EventWaits.h"
#include "TestFiles.h"

#include "storage/database/DatabasePool.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <latch>
#include <semaphore>
#include <thread>

namespace {

// Has nothing to do with DatabaseError or std::exception, so catching it shows that the pool hands
// on exceptions of foreign types unchanged.
struct Failure
{
    int code;
};

// Everything one observation delivered, and where.
struct Observed
{
    // Needs no lock, because results are delivered on the same thread that reads this list.
    QList<QStringList> results;
    QList<QThread *> deliveryThreads;
    // Atomic, since the fetch function raises it on another thread while the test reads it.
    std::atomic<int> fetches{0};
    std::atomic<QThread *> fetchThread{nullptr};
    QList<DatabaseError> errors;
};

} // namespace

class tst_DatabasePool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsSeeLastCommitWhileWriteIsOpen();
    void readTransactionKeepsItsSnapshot();
    void writeRollsBackWhenFunctionThrows();
    void writeWithoutTransaction();
    void writeInsideWriteIsRefused();
    void readersRunSideBySide();
    void readersAreReadOnly();
    void preparationRunsOnEveryConnection();
    void failingPreparationFailsTheOpen();
    void notADatabaseFailsAndLeavesFileAlone();

    void observationFiresOncePerCommitOnItsTables_data();
    void observationFiresOncePerCommitOnItsTables();
    void observationFollowsCommitsInOrder();
    void observationCoalescesABurstOfCommits();
    void observationStopsWithItsContext();
    void observationStopsWithItsHandle();
    void observationEndsWithFetchError();

    void checkpointBlockedByReaderFails();
    void largeCommitIsCopiedIntoTheFile();

    void writerReopensAfterTheWriteThatAsks_data();
    void writerReopensAfterTheWriteThatAsks();

private:
    DatabaseConfiguration configuration() const;
    QString path() const { return m_dir->filePath(QStringLiteral("pool.sqlite")); }
    qint64 count(const QString &table);
    DatabaseObservation observeNames(QObject *context, Observed &observed, const QString &sql);

    // Declared before m_pool, so that the pool is destroyed first and its files are closed when
    // the directory goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabasePool> m_pool;
};

DatabaseConfiguration tst_DatabasePool::configuration() const
{
    DatabaseConfiguration c;
    // A connection gives up on a lock after a tenth of a second, which keeps the test with the
    // blocked checkpoint short.
    c.busyTimeoutMilliseconds = 100;
    return c;
}

void tst_DatabasePool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_pool = std::make_unique<DatabasePool>(path(), configuration());
    // An insert into other also writes log through the trigger, and neither of them touches item.
    // That gives the observation tests commits that must not concern them.
    m_pool->write([](Connection &db) {
        db.executeScript(QStringLiteral(R"(
            CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
            CREATE TABLE other (id INTEGER PRIMARY KEY, note TEXT);
            CREATE TABLE log (id INTEGER PRIMARY KEY, what TEXT);
            CREATE TRIGGER other_logs AFTER INSERT ON other BEGIN INSERT INTO log (what) VALUES ('other'); END;
            INSERT INTO item (name) VALUES ('a');
        )"));
    });
}

void tst_DatabasePool::cleanup()
{
    m_pool.reset();
    m_dir.reset();
}

qint64 tst_DatabasePool::count(const QString &table)
{
    // The name goes into the text because a table name cannot be bound. The result can be
    // dereferenced without a check, as count(*) yields one row even for an empty table.
    return m_pool->read(
        [&](Connection &db) { return *db.fetchInt64(QStringLiteral("SELECT count(*) FROM %1").arg(table)); });
}

void tst_DatabasePool::readsSeeLastCommitWhileWriteIsOpen()
{
    qint64 seenOnThisThread = -1;
    std::atomic<qint64> seenOnOtherThread = -1;
    m_pool->write([&](Connection &db) {
        db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('b')"));
        // The write transaction is open: readers, on this thread or another, run
        // without waiting for it and see the last committed state.
        seenOnThisThread = count(QStringLiteral("item"));
        // The thread is joined inside the write function, so a reader that waited for the writer
        // would hang the test here.
        std::thread([&] { seenOnOtherThread = count(QStringLiteral("item")); }).join();
    });
    QCOMPARE(seenOnThisThread, 1);
    QCOMPARE(seenOnOtherThread.load(), 1);
    QCOMPARE(count(QStringLiteral("item")), 2);
}

void tst_DatabasePool::readTransactionKeepsItsSnapshot()
{
    // readerIn opens once the reader has done its first query and written once the new row is
    // committed, so the commit falls between the two counts.
    std::latch readerIn(1), written(1);
    qint64 before = -1, after = -1;
    std::thread reader([&] {
        m_pool->read([&](Connection &db) {
            // By the end of this query the read transaction has its snapshot. Signalling any
            // earlier could let the commit slip in before it.
            before = *db.fetchInt64(QStringLiteral("SELECT count(*) FROM item"));
            readerIn.count_down();
            written.wait();
            after = *db.fetchInt64(QStringLiteral("SELECT count(*) FROM item"));
        });
    });
    readerIn.wait();
    m_pool->write([](Connection &db) { db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('b')")); });
    written.count_down();
    // After the join the reader's writes to before and after are visible here, so the two need not
    // be atomic.
    reader.join();
    QCOMPARE(before, 1);
    QCOMPARE(after, 1);
    QCOMPARE(count(QStringLiteral("item")), 2);
}

void tst_DatabasePool::writeRollsBackWhenFunctionThrows()
{
    try {
        m_pool->write([](Connection &db) {
            db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('b')"));
            db.execute(QStringLiteral("DELETE FROM other"));
            // Thrown after the insert has succeeded, so there is a change to roll back.
            throw Failure{7};
        });
        QFAIL("the error did not reach the caller");
    } catch (const Failure &failure) {
        QCOMPARE(failure.code, 7);
    }
    try {
        m_pool->write([](Connection &db) {
            db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('c')"));
            // The row before this one is valid, and it has to disappear together with the failing
            // one.
            db.execute(QStringLiteral("INSERT INTO item (name) VALUES (NULL)"));
        });
        QFAIL("a NOT NULL violation was accepted");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.code, SQLITE_CONSTRAINT_NOTNULL);
    }
    QCOMPARE(count(QStringLiteral("item")), 1);
    // The writer is usable again and its result comes back.
    const qint64 id = m_pool->write([](Connection &db) {
        db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('d')"));
        return db.lastInsertRowId();
    });
    // SQLite gives a new row the largest id in the table plus one. Only 'a' with id 1 is left, so
    // any other number would mean that a row had survived a rollback.
    QCOMPARE(id, 2);
}

void tst_DatabasePool::writeWithoutTransaction()
{
    // Without a transaction around the function the insert commits by itself, so the row is kept
    // although the function throws afterwards.
    QVERIFY_THROWS_EXCEPTION(Failure, m_pool->writeWithoutTransaction([](Connection &db) {
        QVERIFY(!db.isInsideTransaction());
        db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('kept')"));
        throw Failure{1};
    }));
    QCOMPARE(count(QStringLiteral("item")), 2);

    // A transaction left open by the function is not left open on the writer.
    m_pool->writeWithoutTransaction([](Connection &db) {
        db.execute(QStringLiteral("BEGIN"));
        db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('dropped')"));
    });
    // Still 'a' and 'kept': the open transaction was rolled back, not committed.
    QCOMPARE(count(QStringLiteral("item")), 2);
    // SQLite does not nest BEGIN, so this write would fail if the writer were still inside the
    // transaction from above.
    m_pool->write([](Connection &db) { db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('x')")); });
    QCOMPARE(count(QStringLiteral("item")), 3);
}

void tst_DatabasePool::writeInsideWriteIsRefused()
{
    try {
        // The inner write needs the writer that the outer one holds on the same thread. Waiting
        // for it could not end, so the call has to throw instead.
        m_pool->write([&](Connection &) { m_pool->write([](Connection &) {}); });
        QFAIL("a nested write was accepted");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.code, SQLITE_MISUSE);
    }
    // The refused write must not leave the writer taken.
    m_pool->write([](Connection &db) { db.execute(QStringLiteral("DELETE FROM item")); });
    QCOMPARE(count(QStringLiteral("item")), 0);
}

void tst_DatabasePool::readersRunSideBySide()
{
    // Five reads at once, each waiting for the others inside its read transaction.
    constexpr int readers = 5;
    // Each read stays open until all five have arrived. A pool that allowed fewer reads at a time
    // would hang here.
    std::latch allInside(readers);
    std::vector<std::thread> threads;
    std::atomic<int> total = 0;
    for (int i = 0; i < readers; ++i) {
        threads.emplace_back([&] {
            m_pool->read([&](Connection &db) {
                total += int(*db.fetchInt64(QStringLiteral("SELECT count(*) FROM item")));
                allInside.arrive_and_wait();
            });
        });
    }
    for (auto &t : threads)
        t.join();
    // Each of the five reads counts one row.
    QCOMPARE(total.load(), readers);
}

void tst_DatabasePool::readersAreReadOnly()
{
    try {
        m_pool->read([](Connection &db) { db.execute(QStringLiteral("DELETE FROM item")); });
        QFAIL("a reader wrote");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.primaryCode(), SQLITE_READONLY);
    }
    QCOMPARE(count(QStringLiteral("item")), 1);
}

void tst_DatabasePool::preparationRunsOnEveryConnection()
{
    // The pool from init() was opened without these steps, so a new one has to be made on the same
    // file.
    m_pool.reset();
    std::atomic<int> prepared = 0;
    DatabaseConfiguration c = configuration();
    c.preparationSteps.append([&](Connection &db) {
        // First statement on the connection: nothing has touched the file yet.
        QVERIFY(!db.isInsideTransaction());
        db.execute(QStringLiteral("PRAGMA cache_size = -1234"));
        ++prepared;
    });
    c.preparationSteps.append([](Connection &db) { db.execute(QStringLiteral("PRAGMA temp_store = MEMORY")); });
    m_pool = std::make_unique<DatabasePool>(path(), c);
    // Opening the pool prepares one connection. The first write and the first read together add
    // just one more, so not every connection is opened in advance.
    QCOMPARE(prepared.load(), 1);

    auto settings = [](Connection &db) {
        // Both settings belong to a connection and are not stored in the file, so asking for them
        // shows whether the steps ran on the very connection in use. SQLite reports MEMORY for
        // temp_store as 2.
        return QPair<qint64, qint64>(*db.fetchInt64(QStringLiteral("PRAGMA cache_size")),
                                     *db.fetchInt64(QStringLiteral("PRAGMA temp_store")));
    };
    QCOMPARE(m_pool->write(settings), (QPair<qint64, qint64>(-1234, 2)));
    QCOMPARE(m_pool->read(settings), (QPair<qint64, qint64>(-1234, 2)));
    QCOMPARE(prepared.load(), 2);
    // This read may get the idle reader or a new one, so after it only a lower bound for the
    // number of prepared connections is certain.
    std::thread([&] { QCOMPARE(m_pool->read(settings), (QPair<qint64, qint64>(-1234, 2))); }).join();
    QVERIFY(prepared.load() >= 2);
}

void tst_DatabasePool::failingPreparationFailsTheOpen()
{
    m_pool.reset();
    DatabaseConfiguration c = configuration();
    c.preparationSteps.append([](Connection &db) { db.execute(QStringLiteral("PRAGMA no_such_thing = ")); });
    QVERIFY_THROWS_EXCEPTION(DatabaseError, DatabasePool(path(), c));
}

void tst_DatabasePool::notADatabaseFailsAndLeavesFileAlone()
{
    const QString junk = m_dir->filePath(QStringLiteral("junk.sqlite"));
    {
        // The inner scope closes the file, and so writes its buffer out, before it is hashed and
        // opened as a database.
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'q'));
    }
    const QByteArray hash = fileHash(junk);
    try {
        DatabasePool pool(junk, configuration());
        QFAIL("a file that is not a database opened");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.primaryCode(), SQLITE_NOTADB);
    }
    QCOMPARE(fileHash(junk), hash);
    // A write-ahead log next to the file would also be a trace of the attempt.
    QVERIFY(!QFile::exists(junk + QStringLiteral("-wal")));
}

// Observes the first column of sql as text and notes each fetch, delivery and error in observed.
// The callbacks hold observed by reference, so callers declare it before the handle: the handle is
// then destroyed first and ends the observation while observed still exists.
DatabaseObservation tst_DatabasePool::observeNames(QObject *context, Observed &observed, const QString &sql)
{
    return m_pool->observe(
        context,
        [&observed, sql](Connection &db) {
            // Counted before the query runs, so a fetch that fails is counted too.
            ++observed.fetches;
            observed.fetchThread = QThread::currentThread();
            return db.fetchAll(sql, {}, [](const Row &row) { return row.text(0); });
        },
        [&observed](QStringList names) {
            observed.results.append(names);
            observed.deliveryThreads.append(QThread::currentThread());
        },
        [&observed](std::exception_ptr error) {
            try {
                // An exception_ptr gives access to its exception only by throwing it again.
                std::rethrow_exception(error);
            } catch (const DatabaseError &e) {
                observed.errors.append(e);
            }
        });
}

void tst_DatabasePool::observationFiresOncePerCommitOnItsTables_data()
{
    QTest::addColumn<QStringList>("commits");
    // Has one number for each entry of commits: 1 if the observed query must deliver again, 0 if
    // it must stay silent.
    QTest::addColumn<QList<int>>("resultsPerCommit");

    QTest::newRow("insert") << QStringList{"INSERT INTO item (name) VALUES ('b')"} << QList<int>{1};
    QTest::newRow("update") << QStringList{"UPDATE item SET name = 'z'"} << QList<int>{1};
    QTest::newRow("update matching no row") << QStringList{"UPDATE item SET name = 'z' WHERE id = 99"}
                                            << QList<int>{0};
    QTest::newRow("delete without where") << QStringList{"DELETE FROM item"} << QList<int>{1};
    QTest::newRow("other table") << QStringList{"INSERT INTO other (note) VALUES ('n')"} << QList<int>{0};
    QTest::newRow("other table, delete without where") << QStringList{"DELETE FROM log"} << QList<int>{0};
    QTest::newRow("three commits") << QStringList{"INSERT INTO item (name) VALUES ('b')",
                                                  "INSERT INTO other (note) VALUES ('n')",
                                                  "UPDATE item SET name = 'c' WHERE name = 'b'",
                                                  "INSERT INTO item (name) VALUES ('d')"}
                                   << QList<int>{1, 0, 1, 1};
    // Not run as SQL: the test recognises this word and makes a write that throws after its
    // insert.
    QTest::newRow("rolled back") << QStringList{"ROLLBACK"} << QList<int>{0};
}

void tst_DatabasePool::observationFiresOncePerCommitOnItsTables()
{
    QFETCH(QStringList, commits);
    QFETCH(QList<int>, resultsPerCommit);
    int expectedResults = 0;

    QObject context;
    Observed observed;
    auto observation = observeNames(&context, observed, QStringLiteral("SELECT name FROM item ORDER BY id"));
    // The first result comes without any commit and shows the state at the start.
    QTRY_COMPARE(observed.results.size(), 1);
    QCOMPARE(observed.results.first(), QStringList{"a"});

    for (qsizetype i = 0; i < commits.size(); ++i) {
        const QString &sql = commits.at(i);
        if (sql == QLatin1String("ROLLBACK")) {
            QVERIFY_THROWS_EXCEPTION(Failure, m_pool->write([](Connection &db) {
                db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('gone')"));
                throw Failure{0};
            }));
        } else {
            m_pool->write([&](Connection &db) { db.execute(sql); });
        }
        // Each commit that matters is taken up before the next one, so that one result
        // per commit shows rather than one for the burst.
        expectedResults += resultsPerCommit.at(i);
        QTRY_COMPARE(observed.results.size(), 1 + expectedResults);
        // Fetches have to match results, so that a commit to another table does not even cause a
        // query whose result is then dropped.
        QTRY_COMPARE(observed.fetches.load(), observed.results.size());
    }
    // A last commit to the observed table: its result comes after any that the commits
    // above caused, and must be the only one beyond them.
    m_pool->write([](Connection &db) { db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('marker')")); });
    QTRY_VERIFY(!observed.results.isEmpty() && observed.results.last().contains(QStringLiteral("marker")));
    // The first result, those of the commits and the marker's: the row with the numbers 1, 0, 1, 1
    // expects 1 + 3 + 1 = 5.
    QCOMPARE(observed.results.size(), 1 + expectedResults + 1);
    QCOMPARE(observed.fetches.load(), 1 + expectedResults + 1);
    QVERIFY(observed.errors.isEmpty());

    // Results arrive on this (the context's) thread; the queries ran elsewhere.
    for (QThread *thread : observed.deliveryThreads)
        QCOMPARE(thread, QThread::currentThread());
    QVERIFY(observed.fetchThread.load() != QThread::currentThread());
}

void tst_DatabasePool::observationFollowsCommitsInOrder()
{
    QObject context;
    Observed observed;
    // The count is cast because observeNames() reads the column as text.
    auto observation = observeNames(&context, observed, QStringLiteral("SELECT CAST(count(*) AS TEXT) FROM item"));
    QTRY_COMPARE(observed.results.size(), 1);
    // Ten commits in a row, without waiting in between: results in order, at most one
    // per commit, the last one showing the final state.
    for (int i = 0; i < 10; ++i)
        m_pool->write([](Connection &db) { db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('n')")); });
    // One row from init() and ten new ones.
    QTRY_COMPARE(observed.results.last(), QStringList{"11"});
    // At least the first result and one later one, at most the first and one for each of the ten
    // commits.
    QVERIFY(observed.results.size() >= 2 && observed.results.size() <= 11);
    for (int i = 1; i < observed.results.size(); ++i)
        QVERIFY(observed.results.at(i - 1).first().toInt() <= observed.results.at(i).first().toInt());
}

// Commits that arrive while a fetch runs are all taken up by one fetch after it, not
// one fetch each: a burst costs the observer two deliveries, the last one current.
void tst_DatabasePool::observationCoalescesABurstOfCommits()
{
    QObject context;
    QList<QStringList> results;
    std::atomic<int> fetches{0};
    // Both start at zero, so each acquire() waits for the other thread's release().
    std::binary_semaphore fetchEntered(0), releaseFetch(0);
    auto observation = m_pool->observe(
        &context,
        [&](Connection &db) {
            // The first fetch is the initial one. The second, caused by the commit below, is held
            // here until nine more commits are in, and later ones run freely.
            if (++fetches == 2) {
                fetchEntered.release();
                releaseFetch.acquire();
            }
            return db.fetchAll(QStringLiteral("SELECT CAST(count(*) AS TEXT) FROM item"), {},
                               [](const Row &row) { return row.text(0); });
        },
        [&](QStringList counts) { results.append(counts); });
    QTRY_COMPARE(results.size(), 1);

    m_pool->write([](Connection &db) { db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('n')")); });
    // Without this wait the nine commits could arrive before the second fetch has begun and be
    // taken up by it.
    fetchEntered.acquire();
    for (int i = 0; i < 9; ++i)
        m_pool->write([](Connection &db) { db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('n')")); });
    releaseFetch.release();

    QTRY_VERIFY(!results.isEmpty() && results.last() == QStringList{"11"});
    // The initial result, the one from the held fetch and a single one for the nine commits made
    // meanwhile.
    QCOMPARE(results.size(), 3);
    QCOMPARE(fetches.load(), 3);
}

void tst_DatabasePool::observationStopsWithItsContext()
{
    // Allocated on the heap so that the test can destroy it while the observation is running.
    auto *context = new QObject;
    Observed observed;
    auto observation = observeNames(context, observed, QStringLiteral("SELECT name FROM item"));
    QTRY_COMPARE(observed.results.size(), 1);
    QVERIFY(observation.isActive());

    delete context;
    QVERIFY(!observation.isActive());
    m_pool->write([](Connection &db) { db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('b')")); });

    // A second observer sees the write; the first one never fetched for it.
    QObject other;
    // Its first result shows that the write was there to be seen, so the silence of the first
    // observation is not due to a missing commit.
    Observed witness;
    auto second = observeNames(&other, witness, QStringLiteral("SELECT name FROM item ORDER BY id"));
    QTRY_COMPARE(witness.results.size(), 1);
    QCOMPARE(witness.results.first(), (QStringList{"a", "b"}));
    QCoreApplication::processEvents();
    // Only the initial fetch, made before the context was deleted.
    QCOMPARE(observed.fetches.load(), 1);
    QCOMPARE(observed.results.size(), 1);
}

void tst_DatabasePool::observationStopsWithItsHandle()
{
    QObject context;
    Observed observed;
    {
        auto observation = observeNames(&context, observed, QStringLiteral("SELECT name FROM item"));
        QTRY_COMPARE(observed.results.size(), 1);
    }
    m_pool->write([](Connection &db) { db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('b')")); });
    QCoreApplication::processEvents();
    QCOMPARE(observed.fetches.load(), 1);
    QCOMPARE(observed.results.size(), 1);

    // A result fetched (and perhaps already queued) when the handle goes is not
    // delivered either.
    std::latch fetched(1);
    int delivered = 0;
    auto observation = m_pool->observe(
        &context,
        [&](Connection &) {
            fetched.count_down();
            return 1;
        },
        [&](int) { ++delivered; });
    // Returns once the fetch is running. The event loop has not run since observe(), so a result
    // can at most be queued by now, and cancel() has to stop it from arriving in processEvents().
    fetched.wait();
    observation.cancel();
    QCoreApplication::processEvents();
    QCOMPARE(delivered, 0);
}

void tst_DatabasePool::observationEndsWithFetchError()
{
    QObject context;
    QList<qint64> results;
    QList<DatabaseError> errors;
    auto observation = m_pool->observe(
        &context,
        [](Connection &db) {
            // The first fetch counts 1 and is delivered. After the insert the count is 2, and the
            // query on the missing table throws.
            const qint64 n = *db.fetchInt64(QStringLiteral("SELECT count(*) FROM item"));
            if (n > 1)
                db.execute(QStringLiteral("SELECT * FROM no_such_table"));
            return n;
        },
        [&](qint64 n) { results.append(n); },
        [&](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const DatabaseError &e) {
                errors.append(e);
            }
        });
    QTRY_COMPARE(results.size(), 1);
    m_pool->write([](Connection &db) { db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('b')")); });
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.first().primaryCode(), SQLITE_ERROR);
    QVERIFY(!observation.isActive());
    // Brings the count back to 1, with which a fetch would succeed again. That nothing arrives
    // shows that the error ended the observation for good.
    m_pool->write([](Connection &db) { db.execute(QStringLiteral("DELETE FROM item WHERE name = 'b'")); });
    QCoreApplication::processEvents();
    QCOMPARE(results, QList<qint64>{1});
    QCOMPARE(errors.size(), 1);
}

void tst_DatabasePool::checkpointBlockedByReaderFails()
{
    // An observation that has delivered holds no read transaction afterwards.
    QObject context;
    Observed observed;
    auto observation = observeNames(&context, observed, QStringLiteral("SELECT name FROM item"));
    QTRY_COMPARE(observed.results.size(), 1);

    // Puts enough into the write-ahead log for the checks on its size to mean something.
    m_pool->write([](Connection &db) {
        for (int i = 0; i < 100; ++i)
            db.execute(QStringLiteral("INSERT INTO item (name) VALUES (?)"), {QString(500, QChar(u'x'))});
    });
    // Waits for the fetch that this commit causes, so that the thread below is the only reader
    // when the checkpoint is tried.
    QTRY_COMPARE(observed.results.size(), 2);
    const QString wal = path() + QStringLiteral("-wal");
    QVERIFY(QFileInfo(wal).size() > 0);

    std::latch readerIn(1), release(1);
    std::thread reader([&] {
        m_pool->read([&](Connection &db) {
            // The query makes the read transaction take its snapshot. Until it ends, the log
            // cannot be truncated, because the reader may still need it.
            db.fetchInt64(QStringLiteral("SELECT count(*) FROM item"));
            readerIn.count_down();
            release.wait();
        });
    });
    readerIn.wait();
    try {
        // SQLite refuses a checkpoint inside a write transaction, so it has to run without one.
        m_pool->writeWithoutTransaction(
            [](Connection &db) { db.checkpoint(Connection::CheckpointMode::truncate); });
        QFAIL("a checkpoint blocked by a reader passed for done");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.code, SQLITE_BUSY);
    }
    QVERIFY(QFileInfo(wal).size() > 0);
    release.count_down();
    reader.join();

    m_pool->writeWithoutTransaction([](Connection &db) {
        const Connection::CheckpointResult result = db.checkpoint(Connection::CheckpointMode::truncate);
        // A checkpoint that went through in this mode leaves a log without frames and a file of
        // zero bytes.
        QCOMPARE(result.logFrames, 0);
    });
    QCOMPARE(QFileInfo(wal).size(), 0);
    QCOMPARE(count(QStringLiteral("item")), 101);
}

// A commit that fills the write-ahead log gets copied into the database file with
// nothing written after it, and the pool may close while that copy still runs.
void tst_DatabasePool::largeCommitIsCopiedIntoTheFile()
{
    const QString row(4000, QChar(u'y')); // about one page each
    const int rows = 1500;                // past SQLite's usual 1000-frame limit
    const auto writeRows = [&] {
        m_pool->write([&](Connection &db) {
            for (int i = 0; i < rows; ++i)
                db.execute(QStringLiteral("INSERT INTO item (name) VALUES (?)"), {row});
        });
    };
    writeRows();
    // Until they are copied the new pages are only in the log, so the size of the main file tells
    // when the copy is done: 1500 rows of 4000 bytes are 6000000 bytes. Only the size is polled,
    // so the test does nothing to the database that could set off the copy.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path()).size() >= qint64(rows) * row.size(), 60000);
    QCOMPARE(count(QStringLiteral("item")), rows + 1);

    writeRows();
    // Closes the pool right after the commit, when the copy may not be finished. The 3001 rows
    // counted afterwards are two batches of 1500 and the one from init().
    m_pool.reset();
    m_pool = std::make_unique<DatabasePool>(path(), configuration());
    QCOMPARE(count(QStringLiteral("item")), 2 * rows + 1);
}

void tst_DatabasePool::writerReopensAfterTheWriteThatAsks_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("committed") << false;
    QTest::newRow("rolled back") << true;
}

// A connection's own state (its temporary tables) tells the writers apart. Asked
// outside a write, nothing happens; asked inside one, the next write has a fresh writer
// that writes, and observations still hear of its commits.
void tst_DatabasePool::writerReopensAfterTheWriteThatAsks()
{
    QFETCH(bool, fails);
    // Goes through write() because the list of temporary tables belongs to the connection that is
    // asked. A reader would not see the writer's.
    const auto hasMarker = [&] {
        return m_pool->write([](Connection &db) {
            return *db.fetchInt64(QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE name = 'marker'")) > 0;
        });
    };
    // The marker lives only as long as the current writer connection, and a reopened one starts
    // without it.
    m_pool->writeWithoutTransaction([](Connection &db) { db.execute(QStringLiteral("CREATE TEMP TABLE marker (x)")); });
    m_pool->reopenWriterAfterWrite();
    QVERIFY(hasMarker());

    QObject context;
    Observed observed;
    auto observation = observeNames(&context, observed, QStringLiteral("SELECT name FROM item ORDER BY id"));
    QTRY_COMPARE(observed.results.size(), 1);
    try {
        m_pool->write([&](Connection &db) {
            db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('big')"));
            // The write in progress still ends on the old connection, with its commit or its
            // rollback, and the change of writer comes after it.
            m_pool->reopenWriterAfterWrite();
            if (fails)
                throw Failure{1};
        });
        QVERIFY(!fails);
    } catch (const Failure &) {
        QVERIFY(fails);
    }
    // Has to hold after a rollback as well as after a commit.
    QVERIFY(!hasMarker());
    m_pool->write([](Connection &db) { db.execute(QStringLiteral("INSERT INTO item (name) VALUES ('after')")); });
    const QStringList expected = fails ? QStringList{"a", "after"} : QStringList{"a", "big", "after"};
    // Only the last result is compared, because the commits of 'big' and 'after' may be delivered
    // one by one or together.
    QTRY_COMPARE(observed.results.last(), expected);
}

QTEST_GUILESS_MAIN(tst_DatabasePool)
#include "tst_DatabasePool.moc"

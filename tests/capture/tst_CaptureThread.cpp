// Capture off the GUI thread: the monitor and the store pipeline on the capture thread,
// with owners that hold it, writes that fail or wait, and the program quitting.
#include "capture/ClipCaptureService.h"
#include "capture/PasteboardReadError.h"
#include "storage/EncryptedImageStore.h"
#include "storage/database/Connection.h"
#include "store/ClipStore.h"

#include "CaptureServiceFixture.h"
#include "EventWaits.h"
#include "HeldStoreWriter.h"
#include "SanitizedBuild.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

QString largeText(qsizetype size, const QString &tag)
{
    QString text;
    text.reserve(size + 64);
    const QString line = QStringLiteral("%1 log line %2 with some words in it\n");
    for (int i = 0; text.size() < size; ++i)
        text += line.arg(tag).arg(i);
    return text;
}

bool setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Files the process may write at most this far; writes beyond fail with EFBIG, as on a
// full disk. Restores the former limit when it goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = rlim_t(bytes);
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool isActive() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};

// Counts the messages holding `text` while it lives, from any thread, and passes every
// message on.
class MessageCounter
{
public:
    explicit MessageCounter(const QString &text)
    {
        s_text = text;
        s_count = 0;
        s_previous = qInstallMessageHandler(handle);
    }
    ~MessageCounter() { qInstallMessageHandler(s_previous.exchange(nullptr)); }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(s_text))
            ++s_count;
        // Another thread may log between the install and the previous handler's store.
        if (const QtMessageHandler previous = s_previous.load())
            previous(type, context, message);
    }
    static inline QString s_text;
    static inline std::atomic<int> s_count = 0;
    static inline std::atomic<QtMessageHandler> s_previous = nullptr;
};

qint64 largestFile(const QString &folder)
{
    qint64 largest = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        largest = std::max(largest, file.size());
    return largest;
}

} // namespace

class tst_CaptureThread : public QObject
{
    Q_OBJECT

private slots:
    // A big copy is stored on the capture thread while the GUI thread polls on; copies
    // made meanwhile replace each other on the clipboard, and the one still there when
    // the big one is stored follows it. Every stored clip stays, in the order of copying.
    // 50 MB; 8 MB in a sanitizer build, which still takes seconds to store there.
    void bigCopyFollowedAtOnceBySmallOnes()
    {
        CaptureServiceFixture f;
        const QString big = largeText(unlessSanitized(50, 8) * 1024 * 1024, QStringLiteral("big"));
        f.access->copyText(big);
        f.access->reads.clear();
        f.service->monitor().poll();
        QVERIFY(f.service->monitor().isBusy());
        // Read from the clipboard; being guarded and stored.
        QTRY_VERIFY(f.access->wasRead(QStringLiteral("string")));
        for (int i = 1; i <= 10; ++i) {
            f.clock.advance(1s);
            f.access->copyText(QStringLiteral("small %1").arg(i));
            f.service->monitor().poll(); // returns at once: the big copy is still in hand
        }
        QVERIFY(f.settle());
        f.poll();

        const QList<ClipRecord> clips = f.clips(); // newest first
        QCOMPARE(clips.size(), 2);
        QCOMPARE(clips.at(0).text, std::optional(QStringLiteral("small 10")));
        QVERIFY(*clips.at(1).text == big);
        QVERIFY(clips.at(0).id > clips.at(1).id);
        QVERIFY2(clips.at(0).createdAt > clips.at(1).createdAt, qPrintable(QStringLiteral("%1 %2").arg(clips.at(0).createdAt, 0, 'f').arg(clips.at(1).createdAt, 0, 'f')));
    }

    // Copies announced while a big one is being stored are each read at once and stored
    // after it, in the order of copying: none is lost behind it. The writer is held
    // meanwhile, so every store surely waits.
    void copiesMadeWhileABigOneIsStoredAreAllKept()
    {
        CaptureServiceFixture f;
        f.access->announcesChanges = true;
        f.service->start();
        QVERIFY(f.settle());
        const QString big = largeText(unlessSanitized(50, 8) * 1024 * 1024, QStringLiteral("big"));
        auto readLatest = [&f] {
            return QTest::qWaitFor([&f] {
                return f.service->monitor().lastChangeCount() == f.access->count && !f.service->monitor().isBusy();
            }, 60000);
        };

        HeldStoreWriter writer(*f.database);
        bool allRead = writer.isHeld();
        f.access->copyText(big);
        allRead = allRead && readLatest();
        for (int i = 1; allRead && i <= 5; ++i) {
            f.access->copyText(QStringLiteral("small %1").arg(i));
            allRead = readLatest();
        }
        const bool waiting = !f.service->isIdle();
        writer.release();
        QVERIFY(allRead);
        QVERIFY(waiting);
        QVERIFY(f.settle());
        f.service->stop();

        const QList<ClipRecord> clips = f.clips(); // newest first
        QCOMPARE(clips.size(), 6);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(clips.at(i).text, std::optional(QStringLiteral("small %1").arg(5 - i)));
        QVERIFY(*clips.at(5).text == big);
        for (int i = 0; i < 5; ++i)
            QVERIFY(clips.at(i).id > clips.at(i + 1).id);
    }

    // Reading runs ahead of storing only so far: past the limit the reading thread
    // waits (the monitor keeps the change in hand), and what came meanwhile is taken
    // once there is room. Nothing read is lost.
    void readingWaitsForRoomWhenStoresFallBehind()
    {
        CaptureServiceFixture f;
        f.service->setDedupeEnabled(false);
        HeldStoreWriter writer(*f.database);
        bool ok = writer.isHeld();
        // The first is taken up by the capture thread at once; the limit's worth wait.
        const qsizetype readable = ClipCaptureService::maxWaitingClips + 2;
        for (qsizetype i = 1; ok && i < readable; ++i) {
            f.access->copyText(QStringLiteral("copy %1").arg(i));
            f.service->monitor().poll();
            ok = QTest::qWaitFor([&] { return !f.service->monitor().isBusy(); }, 60000);
        }
        f.access->reads.clear();
        f.access->copyText(QStringLiteral("copy %1").arg(readable));
        f.service->monitor().poll();
        ok = ok && QTest::qWaitFor([&] { return f.access->wasRead(QStringLiteral("string")); }, 60000);
        // Read, and held there: the change stays in hand however long we look.
        const bool heldBack = !QTest::qWaitFor([&] { return !f.service->monitor().isBusy(); }, 300);
        f.access->copyText(QStringLiteral("came meanwhile"));
        f.service->monitor().poll(); // the change in hand is not yet handed over
        const bool keptWaiting = f.service->monitor().lastChangeCount() < f.access->count;
        writer.release();
        QVERIFY(ok);
        QVERIFY(heldBack);
        QVERIFY(keptWaiting);
        QVERIFY(f.settle());
        f.poll();

        const QList<ClipRecord> clips = f.clips(); // newest first
        QCOMPARE(clips.size(), readable + 1);
        QCOMPARE(clips.first().text, std::optional(QStringLiteral("came meanwhile")));
        for (qsizetype i = 1; i <= readable; ++i)
            QCOMPARE(clips.at(readable + 1 - i).text, std::optional(QStringLiteral("copy %1").arg(i)));
    }

    // A copy made while a clear-all holds the writer waits on the capture thread, not
    // on the GUI thread, and is stored after the clear.
    void copyArrivingWhileAClearAllRuns()
    {
        CaptureServiceFixture f;
        f.copyText(QStringLiteral("before the clear"));
        QSemaphore clearing;
        QSemaphore finishClear;
        std::thread clearAll([&] {
            f.database->pool().write([&](Connection &connection) {
                connection.execute(QStringLiteral("DELETE FROM clip"));
                clearing.release();
                finishClear.acquire();
            });
        });
        QVERIFY(clearing.tryAcquire(1, 60000));

        f.clock.advance(1s);
        f.access->copyText(QStringLiteral("during the clear"));
        f.service->monitor().poll();
        // The GUI thread runs its loop meanwhile.
        bool loopRan = false;
        QTimer::singleShot(0, [&] { loopRan = true; });
        QTRY_VERIFY(loopRan);
        QVERIFY(!f.service->isIdle());

        finishClear.release();
        clearAll.join();
        QVERIFY(f.settle());
        const QList<ClipRecord> clips = f.clips();
        QCOMPARE(clips.size(), 1);
        QCOMPARE(clips.first().text, std::optional(QStringLiteral("during the clear")));
    }

    // Capture's writes take their turn among the windows': a clear the user asked for
    // before a copy, still waiting for a busy writer, removes what came before it and
    // never the copy made after it.
    void aClearAskedBeforeACopyLeavesTheCopy()
    {
        CaptureServiceFixture f;
        f.copyText(QStringLiteral("before the clear"));
        QSemaphore release;
        f.store->write("busy", [&release] { release.acquire(); });
        QFuture<qint64> cleared = f.store->clearAll(false);

        f.clock.advance(1s);
        f.access->copyText(QStringLiteral("after the clear"));
        f.service->monitor().poll();
        QVERIFY(QTest::qWaitFor([&] { return !f.service->monitor().isBusy(); }, 60000));
        QVERIFY(!f.service->isIdle()); // its store waits behind the clear
        release.release();
        QVERIFY(f.settle());
        QTRY_VERIFY_WITH_TIMEOUT(cleared.isFinished(), 60000);

        QCOMPARE(cleared.result(), 1);
        const QList<ClipRecord> clips = f.clips();
        QCOMPARE(clips.size(), 1);
        QCOMPARE(clips.first().text, std::optional(QStringLiteral("after the clear")));
    }

    // An owner that never answers holds the capture thread until the read gives up;
    // the GUI thread polls on, and the next copy is taken afterwards.
    void ownerThatNeverAnswers()
    {
        CaptureServiceFixture f;
        QSemaphore asked;
        QSemaphore giveUp;
        std::atomic<bool> silent = true;
        f.access->beforeRead = [&](const QString &read) {
            if (read == u"types" && silent.exchange(false)) {
                asked.release();
                giveUp.acquire(); // the read's time limit, run out
                throw PasteboardReadError{PasteboardReadError::Case::timedOut};
            }
        };
        f.access->copyText(QStringLiteral("never delivered"));
        QTest::ignoreMessage(QtDebugMsg, "change could not be read: the clipboard owner did not answer in time");
        f.service->monitor().poll();
        QVERIFY(asked.tryAcquire(1, 60000));
        f.access->copyText(QStringLiteral("the next copy"));
        for (int i = 0; i < 3; ++i) {
            f.service->monitor().poll();
            QTest::qWait(10);
        }
        QVERIFY(f.service->monitor().isBusy());

        giveUp.release();
        QVERIFY(f.settle());
        f.poll();
        const QList<ClipRecord> clips = f.clips();
        QCOMPARE(clips.size(), 1);
        QCOMPARE(clips.first().text, std::optional(QStringLiteral("the next copy")));
    }

    // A write that fails (the disk is full) loses that copy only: logged at the error
    // level (once while copies fail), every clip stored before stays, and capture goes on.
    void failingWriteIsLoggedAndCaptureGoesOn()
    {
        CaptureServiceFixture f;
        f.copyText(QStringLiteral("stored before"));
        f.database->checkpoint();
        {
            FileSizeLimit full(largestFile(f.dataFolder()) + 64 * 1024);
            QVERIFY(full.isActive());
            f.clock.advance(1s);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^insert failed: ")));
            f.copyText(largeText(2 * 1024 * 1024, QStringLiteral("lost")));
            f.clock.advance(1s);
            f.copyImage(pngOf(600, 600, qRgb(1, 2, 3)).append(QByteArray(4 * 1024 * 1024, 0)));
        }
        QCOMPARE(f.clips().size(), 1);
        QVERIFY(f.imageFiles().isEmpty());

        f.clock.advance(1s);
        f.copyText(QStringLiteral("stored after"));
        const QList<ClipRecord> clips = f.clips();
        QCOMPARE(clips.size(), 2);
        QCOMPARE(clips.at(0).text, std::optional(QStringLiteral("stored after")));
        QCOMPARE(clips.at(1).text, std::optional(QStringLiteral("stored before")));
    }

    // Quitting while a copy is being stored finishes the store first.
    void quitWhileACopyIsStored()
    {
        CaptureServiceFixture f;
        const QString text = largeText(4 * 1024 * 1024, QStringLiteral("late"));
        f.access->copyText(text);
        f.service->monitor().poll();
        f.service.reset();
        QCOMPARE(f.clips().size(), 1);
        QVERIFY(*f.clips().first().text == text);
    }

    // Quitting within a bound while copies wait for the store: the store already begun
    // finishes whole; the read copies whose store had not begun by the bound are not
    // stored, each reported. Every copy is one or the other.
    void quitStoresWhatBeganInTimeAndReportsTheRest()
    {
        CaptureServiceFixture f;
        HeldStoreWriter writer(*f.database);
        QVERIFY(writer.isHeld());
        const QStringList copies{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
        for (const QString &text : copies) {
            f.clock.advance(1s);
            f.access->copyText(text);
            f.service->monitor().poll();
            QVERIFY(QTest::qWaitFor([&] { return !f.service->monitor().isBusy(); }, 60000));
        }
        QVERIFY(!f.service->isIdle()); // one store waits for the writer, the rest behind it

        MessageCounter notStored(QStringLiteral("clip not stored: the program quit first"));
        f.service->shutDown(QDeadlineTimer(0));
        writer.release();
        QVERIFY(f.settle());

        const QList<ClipRecord> clips = f.clips();
        QVERIFY(clips.size() <= 1);
        QCOMPARE(clips.size() + notStored.count(), copies.size());
        for (const ClipRecord &clip : clips)
            QVERIFY(copies.contains(clip.text.value_or(QString())));
    }

    // A quit that cannot wait any longer (its last words before the process ends): every
    // copy read and not yet stored is reported as not stored, whether it is still being
    // checked, waits behind another or is being stored, and none of them twice.
    void aQuitPastItsBoundReportsEveryCopyInHand_data()
    {
        QTest::addColumn<QStringList>("copies");
        QTest::newRow("being stored") << QStringList{QStringLiteral("a plain note")};
        // A caught secret's guard entry is written before its store begins.
        QTest::newRow("being checked") << QStringList{QStringLiteral("deploy with ") + stripeTestKey()};
        QTest::newRow("waiting behind another") << QStringList{QStringLiteral("first"), QStringLiteral("second")};
    }
    void aQuitPastItsBoundReportsEveryCopyInHand()
    {
        QFETCH(QStringList, copies);
        CaptureServiceFixture f;
        HeldStoreWriter writer(*f.database);
        QVERIFY(writer.isHeld());
        for (const QString &text : copies) {
            f.clock.advance(1s);
            f.access->copyText(text);
            f.service->monitor().poll();
            QVERIFY(QTest::qWaitFor([&] { return !f.service->monitor().isBusy(); }, 60000));
        }

        MessageCounter notStored(QStringLiteral("clip not stored: the program quit first"));
        f.service->shutDown(QDeadlineTimer(0));
        f.service->logClipsInHandAsNotStored();
        QCOMPARE(notStored.count(), int(copies.size()));
        writer.release();
        QVERIFY(f.settle());
        QCOMPARE(notStored.count(), int(copies.size()));
    }

    // Quitting while a window's write holds the store past the bound and copies wait
    // behind it: capture's own wait ends at its bound (the write under way is rolled
    // back, the stores behind it dropped), every copy is reported as not stored, and
    // none is stored.
    void quitWhileAWindowsWriteHoldsTheStore()
    {
        CaptureServiceFixture f;
        // A statement that would run for days, as a write of the store.
        f.store->write("endless", [&database = *f.database] {
            return database.pool().write([](Connection &connection) {
                connection.execute(QStringLiteral("INSERT INTO guard_log(at, rule) VALUES (1, 'x')"));
                return *connection.fetchInt64(QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 1000000000000) "
                    "SELECT count(*) FROM n"));
            });
        });
        const QStringList copies{QStringLiteral("first"), QStringLiteral("second")};
        for (const QString &text : copies) {
            f.clock.advance(1s);
            f.access->copyText(text);
            f.service->monitor().poll();
            QVERIFY(QTest::qWaitFor([&] { return !f.service->monitor().isBusy(); }, 60000));
        }
        QVERIFY(!f.service->isIdle());

        MessageCounter notStored(QStringLiteral("clip not stored: the program quit first"));
        f.service->shutDown(QDeadlineTimer(200ms));
        f.service->finishWork();
        QVERIFY(f.settle());
        QCOMPARE(notStored.count(), int(copies.size()));
        QCOMPARE(f.clips().size(), 0);
    }

    // A crash between sealing an image and inserting its row leaves a file that no row
    // refers to; it goes at the next start, or in maintenance once it is old enough.
    void unreferencedImageFilesAreSwept()
    {
        CaptureServiceFixture f;
        f.copyImage(pngOf(8, 8, qRgb(200, 10, 10)));
        QCOMPARE(f.clips().size(), 1);
        const QString kept = f.clips().first().imagePath.value();
        const EncryptedImageStore images = f.database->imageStore();
        const QString oldOrphan = images.save(pngOf(4, 4, qRgb(1, 1, 1)));
        const QString youngOrphan = images.save(pngOf(4, 4, qRgb(2, 2, 2)));
        const QString folder = f.dataFolder() + u'/';
        QVERIFY(setModified(folder + kept, f.now().addSecs(-3600)));
        QVERIFY(setModified(folder + oldOrphan, f.now().addSecs(-3600)));
        QVERIFY(setModified(folder + youngOrphan, f.now().addSecs(-10)));

        QTest::ignoreMessage(QtDebugMsg, "removed 1 image files no clip refers to");
        f.service->start();
        QVERIFY(f.settle());
        f.service->stop();
        QStringList expected{QFileInfo(kept).fileName(), QFileInfo(youngOrphan).fileName()};
        expected.sort();
        QCOMPARE(f.imageFiles(), expected);

        // Maintenance sweeps again, but not at every run.
        f.service->runMaintenance(f.now().addSecs(60));
        QVERIFY(f.settle());
        QCOMPARE(f.imageFiles().size(), 2);
        f.service->runMaintenance(f.now().addSecs(3600));
        QVERIFY(f.settle());
        QCOMPARE(f.imageFiles(), QStringList{QFileInfo(kept).fileName()});
        QVERIFY(!images.load(kept).isEmpty());
    }
};

QTEST_MAIN(tst_CaptureThread)
#include "tst_CaptureThread.moc"

#include "ClipStoreFixture.h"
#include "EventWaits.h"
#include "HeldStoreWriter.h"

#include "storage/ClipRepository.h"
#include "store/ClipStore.h"
#include "storage/GuardLogRepository.h"
#include "storage/ImageCipherError.h"
#include "storage/ImageStoreError.h"
#include "store/RecentClipsObservation.h"
#include "records/DatabaseError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <latch>
#include <system_error>
#include <thread>

#include <sqlite3.h>
#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), QTimeZone::utc());
}

NewClip textClip(const QString &text)
{
    NewClip clip;
    clip.kind = QStringLiteral("text");
    clip.text = text;
    return clip;
}

// The future's value once it has finished on this thread; rethrows its error.
template <typename T>
T await(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        qFatal("a store call never finished");
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// Where and in which order the results of store calls arrived.
struct Arrivals
{
    QStringList order;
    QList<QThread *> threads;

    template <typename T>
    void watch(QFuture<T> future, QObject *context, const QString &name)
    {
        future
            .then(context,
                  [this, name](const auto &...) {
                      order.append(name);
                      threads.append(QThread::currentThread());
                  })
            .onFailed(context, [this, name](const DatabaseError &) {
                order.append(name + QStringLiteral(" failed"));
                threads.append(QThread::currentThread());
            });
    }
};

} // namespace

class tst_ClipStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_files = std::make_unique<ClipStoreFixture>();
        m_database = m_files->open();
        m_store = std::make_unique<ClipStore>(*m_database);
    }
    void cleanup()
    {
        m_store.reset();
        m_database.reset();
        m_files.reset();
    }

    void resultsArriveOnTheCallersThreadInCallOrder();
    void readsSeeTheWritesCalledBeforeThem();
    void errorsArriveInOrderAndFailedWritesAreLogged();
    void aHeldWriterBlocksNoCaller();
    void aCheckpointHeldBackByReadersGoesOnceTheyLeave();
    void watchersOfTheSameListShareItsChanges();
    void eachListSaysHowManyCommitsItSaw();
    void everyKindOfCallAnswers();
    void aDamagedImageIsNotLogged();
    void blockedCheckpointBlocksNoCallerAndIsFinishedLater();
    void drainStoresEveryQueuedWrite();
    void drainReportsTheQueuedWritesThatFailed();
    void drainWithADeadlineDropsTheWritesNotBegunAndRollsBackTheOneUnderWay();
    void drainWithADeadlineStopsEndlessReadsAndTheWriteUnderWay();
    void waitedCallsAnswerOnTheWriterInCallOrder();
    void stoppedWritesHoldUpNoWaitedCall();
    void aWaitedWriteUnderWayHoldsUpNoWindowsRead();
    void destroyingTheStoreStoresItsQueuedWrites();
    void diskFullFailsTheWriteAndIsReported();
    void aClearUnderWayAtQuitStaysClearedAfterTheRestart();
    void aDeletionNeverWaitsForALongCopyNorForItsQuit_data();
    void aDeletionNeverWaitsForALongCopyNorForItsQuit();
    void aLargeCopyIsListedAtOnceAndFoundOnceIndexed();
    void aDeletionGoesAheadOfALargeTextsIndexing_data();
    void aDeletionGoesAheadOfALargeTextsIndexing();
    void aTextLeftWaitingIsIndexedAtTheNextStart_data();
    void aTextLeftWaitingIsIndexedAtTheNextStart();

private:
    ClipRepository repo() const { return ClipRepository(*m_database); }
    void refuseTexts(const QString &marker)
    {
        m_database->pool().writeWithoutTransaction([&](Connection &c) {
            c.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON clip WHEN new.text LIKE '%%1%' BEGIN "
                                     "SELECT RAISE(ABORT, 'refused by the test'); END")
                          .arg(marker));
        });
    }

    std::unique_ptr<ClipStoreFixture> m_files;
    std::unique_ptr<ClipDatabase> m_database;
    std::unique_ptr<ClipStore> m_store;
};

void tst_ClipStore::resultsArriveOnTheCallersThreadInCallOrder()
{
    QObject context;
    Arrivals arrivals;
    // Reads and writes mixed; the writer is held so that all of them are queued at once.
    HeldStoreWriter held(*m_database);
    QVERIFY(held.isHeld());
    arrivals.watch(m_store->insert(textClip(QStringLiteral("one")), at(1), true), &context, "insert one");
    arrivals.watch(m_store->count(), &context, "count");
    arrivals.watch(m_store->insert(textClip(QStringLiteral("two")), at(2), true), &context, "insert two");
    arrivals.watch(m_store->recentClips(10), &context, "recent");
    arrivals.watch(m_store->guardLogCount(), &context, "guard log count");
    arrivals.watch(m_store->recordGuardEntries({GuardLogEntry{at(3), QStringLiteral("otp"), {}}}), &context,
                   "guard entry");
    arrivals.watch(m_store->search(QStringLiteral("two"), 10, 0), &context, "search");
    QVERIFY(arrivals.order.isEmpty());
    held.release();

    const QStringList expected{"insert one", "count",       "insert two", "recent",
                               "guard log count", "guard entry", "search"};
    QTRY_COMPARE(arrivals.order, expected);
    for (QThread *thread : std::as_const(arrivals.threads))
        QCOMPARE(thread, QThread::currentThread());
}

void tst_ClipStore::readsSeeTheWritesCalledBeforeThem()
{
    HeldStoreWriter held(*m_database);
    QVERIFY(held.isHeld());
    QFuture<ClipRecord> inserted = m_store->insert(textClip(QStringLiteral("first")), at(1), true);
    QFuture<qint64> countAfterInsert = m_store->count();
    QFuture<qint64> cleared = m_store->clearAll(false);
    QFuture<qint64> countAfterClear = m_store->count();
    QFuture<qint64> guardCount = m_store->guardLogCount();
    held.release();
    QTRY_VERIFY(countAfterClear.isFinished());
    QCOMPARE(inserted.result().text, std::optional(QStringLiteral("first")));
    QCOMPARE(countAfterInsert.result(), 1);
    QCOMPARE(cleared.result(), 1);
    QCOMPARE(countAfterClear.result(), 0);
    QCOMPARE(guardCount.result(), 0);
}

void tst_ClipStore::errorsArriveInOrderAndFailedWritesAreLogged()
{
    refuseTexts(QStringLiteral("forbidden"));
    QObject context;
    Arrivals arrivals;
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^insert failed: .*refused by the test")));
    arrivals.watch(m_store->insert(textClip(QStringLiteral("fine")), at(1), true), &context, "fine");
    QFuture<ClipRecord> refused = m_store->insert(textClip(QStringLiteral("forbidden words")), at(2), true);
    arrivals.watch(refused, &context, "forbidden");
    arrivals.watch(m_store->insert(textClip(QStringLiteral("also fine")), at(3), true), &context, "also fine");
    QTRY_COMPARE(arrivals.order, (QStringList{"fine", "forbidden failed", "also fine"}));

    try {
        refused.waitForFinished();
        QFAIL("the refused insert passed for stored");
    } catch (const DatabaseError &error) {
        QVERIFY(error.message.contains(QStringLiteral("refused by the test")));
    }
    QCOMPARE(repo().count(), 2);
}

void tst_ClipStore::aHeldWriterBlocksNoCaller()
{
    const ClipRecord stored = repo().insert(textClip(QStringLiteral("kept")), at(1), true);
    HeldStoreWriter held(*m_database);
    QVERIFY(held.isHeld());
    QFuture<qint64> cleared = m_store->clearAll(false);
    QFuture<bool> deleted = m_store->deleteClip(*stored.id);
    // The calls came back at once, and this thread's events still run.
    QVERIFY(!cleared.isFinished());
    bool timerRan = false;
    QTimer::singleShot(0, this, [&] { timerRan = true; });
    QTRY_VERIFY(timerRan);
    QVERIFY(!cleared.isFinished());
    held.release();
    QTRY_VERIFY(deleted.isFinished());
    QCOMPARE(cleared.result(), 1);
    QCOMPARE(deleted.result(), false);
}

// An image file that does not decrypt fails its load with what it is, and is not logged:
// its readers show a placeholder and try again at the next look.
void tst_ClipStore::aDamagedImageIsNotLogged()
{
    const QString imagePath = m_database->imageStore().save(QByteArray("picture bytes"));
    QFile file(QDir(m_database->dataDirectory()).filePath(imagePath));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray sealed = file.readAll();
    sealed[sealed.size() / 2] = char(sealed.at(sealed.size() / 2) ^ 0x5a);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(sealed), sealed.size());
    file.close();
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QVERIFY_THROWS_EXCEPTION(ImageCipherError, await(m_store->loadImage(imagePath)));
    QVERIFY_THROWS_EXCEPTION(std::system_error, await(m_store->loadImage(QStringLiteral("images/gone.bin"))));
}

// One round of every call, checked against the synchronous repositories.
void tst_ClipStore::everyKindOfCallAnswers()
{
    NewClip secret = textClip(QStringLiteral("secret"));
    secret.sensitive = true;
    secret.expiresAt = at(50);
    secret.maskedPreview = QStringLiteral("••••");
    secret.sourceBundle = QStringLiteral("org.example.Vault");

    const QString imagePath = m_database->imageStore().save(QByteArray("picture bytes"));
    NewClip image;
    image.kind = QStringLiteral("image");
    image.imagePath = imagePath;

    ClipRecord plain = await(m_store->insert(textClip(QStringLiteral("plain words")), at(10), true));
    const ClipRecord caught = await(m_store->insert(secret, at(11), true));
    const ClipRecord picture = await(m_store->insert(image, at(12), true));
    QVERIFY(plain.id && caught.id && picture.id);

    await(m_store->setPinned(*plain.id, true));
    await(m_store->markUsed(*plain.id, at(20)));
    QVERIFY(await(m_store->extendExpiry(*caught.id, at(60))));
    QCOMPARE(await(m_store->record(*plain.id))->pinned, true);
    QCOMPARE(await(m_store->record(*plain.id))->lastUsedAt, 20.0);
    QCOMPARE(await(m_store->record(*caught.id))->expiresAt, std::optional(60.0));
    QCOMPARE(await(m_store->recentClips(10)), repo().recentClips(10));
    QCOMPARE(await(m_store->count()), 3);
    QCOMPARE(await(m_store->categoryCounts()), repo().categoryCounts());
    QCOMPARE(await(m_store->countsBySourceApp()), repo().countsBySourceApp());
    QCOMPARE(await(m_store->imageStorageBytes()), repo().imageStorageBytes());
    QCOMPARE(await(m_store->search(QStringLiteral("plain"), 10, 0)).size(), 1);
    QCOMPARE(await(m_store->loadImage(imagePath)), QByteArray("picture bytes"));
    QVERIFY_THROWS_EXCEPTION(ImageStoreError, await(m_store->loadImage(QStringLiteral("../outside"))));

    await(m_store->addExcludedApp(QStringLiteral("org.example.Vault")));
    QCOMPARE(await(m_store->excludedApps()), QStringList{"org.example.Vault"});
    await(m_store->removeExcludedApp(QStringLiteral("ORG.example.vault")));
    QVERIFY(await(m_store->excludedApps()).isEmpty());
    await(m_store->resetExcludedApps({QStringLiteral("b.app"), QStringLiteral("a.app")}));
    QCOMPARE(await(m_store->excludedApps()), (QStringList{"a.app", "b.app"}));

    await(m_store->recordGuardEntries({GuardLogEntry{at(5), QStringLiteral("otp"), {}}}));
    QCOMPARE(await(m_store->guardLogCount()), 1);
    QCOMPARE(await(m_store->guardLogCountSince(at(6))), 0);
    QCOMPARE(await(m_store->recentGuardEntries(5)), GuardLogRepository(*m_database).recent(5));
    await(m_store->clearGuardLog());
    QCOMPARE(await(m_store->guardLogCount()), 0);

    const SnippetRecord snippet =
        await(m_store->insertSnippet(QStringLiteral("Sig"), QStringLiteral("Regards"), QStringLiteral("Mail"), at(1)));
    QCOMPARE(await(m_store->snippets()), QList<SnippetRecord>{snippet});
    QVERIFY(await(m_store->updateSnippet(snippet.id, QStringLiteral("Sign"), QStringLiteral("Best"), std::nullopt)));
    QCOMPARE(await(m_store->snippet(snippet.id))->title, QStringLiteral("Sign"));
    QCOMPARE(await(m_store->snippetCount()), 1);
    QVERIFY(await(m_store->deleteSnippet(snippet.id)));
    QCOMPARE(await(m_store->snippetCount()), 0);

    // Pruning and deletions.
    QCOMPARE(await(m_store->purgeExpired(at(61))), 1);
    QCOMPARE(await(m_store->enforceImageLimit(0)), 1);
    // Its file goes once the row is erased, after the deletion.
    QTRY_VERIFY(!QFileInfo::exists(QDir(m_database->dataDirectory()).filePath(imagePath)));
    plain = await(m_store->insert(textClip(QStringLiteral("unpinned")), at(30), true));
    QCOMPARE(await(m_store->trimHistory(0)), 1);
    await(m_store->insert(textClip(QStringLiteral("recent")), at(40), true));
    QCOMPARE(await(m_store->deleteUsedSince(at(40), true)), 1);
    NewClip sourced = textClip(QStringLiteral("from an app"));
    sourced.sourceBundle = QStringLiteral("org.example.App");
    await(m_store->insert(sourced, at(41), true));
    QCOMPARE(await(m_store->deleteFromSource(QStringLiteral("org.example.App"), true)), 1);
    await(m_store->insert(textClip(QStringLiteral("old")), at(1), true));
    QCOMPARE(await(m_store->deleteOlder(at(2), true)), 1); // the retention rule keeps pinned
    QCOMPARE(await(m_store->count()), 1);
    QVERIFY(await(m_store->deleteClip(*repo().recentClips(1).first().id)));
    QCOMPARE(await(m_store->clearAll(false)), 0);

    // Observation as the repository gives it.
    std::unique_ptr<RecentClipsObservation> observation = m_store->observeRecent(5);
    QSignalSpy changed(observation.get(), &RecentClipsObservation::changed);
    QVERIFY(changed.wait(60000));
}

// Two watchers of the same newest clips: a late one gets the last list first without a
// new change; each change reaches both; one cancelled, the other still hears; once both
// are gone a new watcher starts afresh.
void tst_ClipStore::watchersOfTheSameListShareItsChanges()
{
    await(m_store->insert(textClip(QStringLiteral("first")), at(1), true));
    std::unique_ptr<RecentClipsObservation> early = m_store->observeRecent(5);
    QSignalSpy earlyChanged(early.get(), &RecentClipsObservation::changed);
    QVERIFY(earlyChanged.wait(60000));
    QCOMPARE(earlyChanged.last().first().value<QList<ClipRecord>>().size(), 1);

    std::unique_ptr<RecentClipsObservation> late = m_store->observeRecent(5);
    QSignalSpy lateChanged(late.get(), &RecentClipsObservation::changed);
    QVERIFY(lateChanged.wait(60000));
    QCOMPARE(lateChanged.last().first().value<QList<ClipRecord>>().size(), 1);

    await(m_store->insert(textClip(QStringLiteral("second")), at(2), true));
    QTRY_COMPARE(earlyChanged.last().first().value<QList<ClipRecord>>().size(), 2);
    QTRY_COMPARE(lateChanged.last().first().value<QList<ClipRecord>>().size(), 2);

    early->cancel();
    QVERIFY(!early->isActive());
    QVERIFY(late->isActive());
    const qsizetype earlyCount = earlyChanged.size();
    await(m_store->insert(textClip(QStringLiteral("third")), at(3), true));
    QTRY_COMPARE(lateChanged.last().first().value<QList<ClipRecord>>().size(), 3);
    QCOMPARE(earlyChanged.size(), earlyCount);

    late.reset();
    early.reset();
    std::unique_ptr<RecentClipsObservation> afresh = m_store->observeRecent(5);
    QSignalSpy afreshChanged(afresh.get(), &RecentClipsObservation::changed);
    QVERIFY(afreshChanged.wait(60000));
    QCOMPARE(afreshChanged.last().first().value<QList<ClipRecord>>().size(), 3);
}

// Each list tells how many of the commits that changed the clips it saw, to each
// watcher of it, one that joined late too; a commit to another table is not counted.
void tst_ClipStore::eachListSaysHowManyCommitsItSaw()
{
    QList<std::pair<qsizetype, quint64>> early;
    QList<std::pair<qsizetype, quint64>> late;
    std::unique_ptr<RecentClipsObservation> first = m_store->observeRecent(5);
    connect(first.get(), &RecentClipsObservation::changed, this, [&](const QList<ClipRecord> &records) {
        early.append({records.size(), first->deliveredChanges()});
    });
    QTRY_COMPARE(early, (QList<std::pair<qsizetype, quint64>>{{0, 0}}));
    QCOMPARE(first->committedChanges(), quint64(0));

    await(m_store->recordGuardEntries({GuardLogEntry{at(1), QStringLiteral("concealed"), std::nullopt}}));
    await(m_store->insert(textClip(QStringLiteral("one")), at(2), true));
    QCOMPARE(first->committedChanges(), quint64(1));
    QTRY_COMPARE(early.last(), (std::pair<qsizetype, quint64>(1, 1)));

    std::unique_ptr<RecentClipsObservation> second = m_store->observeRecent(5);
    connect(second.get(), &RecentClipsObservation::changed, this, [&](const QList<ClipRecord> &records) {
        late.append({records.size(), second->deliveredChanges()});
    });
    QTRY_COMPARE(late, (QList<std::pair<qsizetype, quint64>>{{1, 1}}));
    await(m_store->insert(textClip(QStringLiteral("two")), at(3), true));
    QCOMPARE(second->committedChanges(), quint64(2));
    QTRY_COMPARE(late.last(), (std::pair<qsizetype, quint64>(2, 2)));
    QTRY_COMPARE(early.last(), (std::pair<qsizetype, quint64>(2, 2)));
}

// A reader keeps the deletion's checkpoint from finishing: the deletion is answered at
// once all the same, the checkpoint is owed, and the clock's retry finishes it on the
// writer once the reader is gone.
void tst_ClipStore::blockedCheckpointBlocksNoCallerAndIsFinishedLater()
{
    const ClipRecord doomed = repo().insert(textClip(QStringLiteral("soon deleted")), at(1), true);
    const int timersBefore = m_files->clock.activeTimerCount();
    auto readerPool = m_files->openRawPool();
    std::latch readerIn(1), releaseReader(1);
    std::thread reader([&] {
        readerPool->read([&](Connection &c) {
            c.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip"));
            readerIn.count_down();
            releaseReader.wait();
        });
    });
    readerIn.wait();

    QFuture<bool> deleted = m_store->deleteClip(*doomed.id);
    QTRY_VERIFY(deleted.isFinished());
    QVERIFY(deleted.result());
    // Owed once the deleted row is erased, which follows the deletion on the writer.
    QTRY_VERIFY(m_database->deletionCheckpoint().isOwed());
    QVERIFY(m_files->walSize() > 0);

    releaseReader.count_down();
    reader.join();
    readerPool.reset();
    QVERIFY(m_database->deletionCheckpoint().isOwed()); // nothing has tried since
    // The failed attempt arms its retry through this thread's queue: advancing the
    // clock before that would leave the timer to start after the time it waits for.
    QTRY_VERIFY(m_files->clock.activeTimerCount() > timersBefore);
    m_files->clock.advance(m_database->deletionCheckpoint().retryDelay());
    QTRY_VERIFY(!m_database->deletionCheckpoint().isOwed());
    QCOMPARE(m_files->walSize(), 0);
}

// A purge of an expired secret while the history is read (as the panel and the menu read
// the list again after every change): the checkpoint the readers held back goes as soon
// as the last of them is done, with no retry of the clock and no warning.
void tst_ClipStore::aCheckpointHeldBackByReadersGoesOnceTheyLeave()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("checkpoint")));
    NewClip secret = textClip(QStringLiteral("hunter2"));
    secret.sensitive = true;
    secret.expiresAt = at(50);
    repo().insert(secret, at(1), true);
    std::latch readerIn(1), releaseReader(1);
    std::thread reader([&] {
        m_database->pool().read([&](Connection &c) {
            c.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip"));
            readerIn.count_down();
            releaseReader.wait();
        });
    });
    readerIn.wait();
    QCOMPARE(await(m_store->purgeExpired(at(100))), 1);
    QTRY_VERIFY(m_database->deletionCheckpoint().isOwed());

    releaseReader.count_down();
    reader.join();
    QTRY_VERIFY(!m_database->deletionCheckpoint().isOwed());
    QCOMPARE(m_files->walSize(), 0);
}

void tst_ClipStore::drainStoresEveryQueuedWrite()
{
    QList<QFuture<ClipRecord>> inserts;
    {
        HeldStoreWriter held(*m_database);
        QVERIFY(held.isHeld());
        for (int i = 0; i < 20; ++i)
            inserts.append(m_store->insert(textClip(QStringLiteral("clip %1").arg(i)), at(i), true));
        QFuture<qint64> counted = m_store->count();
        held.release();
        QVERIFY(m_store->drain().isEmpty());
        QVERIFY(counted.isFinished());
        QCOMPARE(counted.result(), 20);
    }
    for (int i = 0; i < inserts.size(); ++i) {
        QVERIFY(inserts.at(i).isFinished());
        QCOMPARE(inserts.at(i).result().text, std::optional(QStringLiteral("clip %1").arg(i)));
    }
    // The order of the rows is the order of the calls.
    const QList<ClipRecord> rows = repo().recentClips(100);
    QCOMPARE(rows.size(), 20);
    QCOMPARE(rows.first().text, std::optional(QStringLiteral("clip 19")));
    QCOMPARE(*rows.first().id, *rows.last().id + 19);
}

void tst_ClipStore::drainReportsTheQueuedWritesThatFailed()
{
    refuseTexts(QStringLiteral("refuse"));
    // A failure that was already answered is not reported again.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^insert failed: ")));
    QFuture<ClipRecord> early = m_store->insert(textClip(QStringLiteral("refuse early")), at(0), true);
    QTRY_VERIFY(early.isFinished());

    HeldStoreWriter held(*m_database);
    QVERIFY(held.isHeld());
    for (int i = 1; i <= 6; ++i) {
        const QString text = i % 3 == 0 ? QStringLiteral("refuse %1").arg(i) : QStringLiteral("keep %1").arg(i);
        m_store->insert(textClip(text), at(i), true);
    }
    m_store->deleteClip(12345);
    // Expected before the writer goes: it logs each failure as it meets it.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^insert failed: ")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^insert failed: ")));
    held.release();
    const QList<StoreWriteFailure> failures = m_store->drain();
    QCOMPARE(failures.size(), 2);
    for (const StoreWriteFailure &failure : failures) {
        QCOMPARE(failure.operation, QStringLiteral("insert"));
        QVERIFY(failure.error.message.contains(QStringLiteral("refused by the test")));
    }
    QCOMPARE(repo().count(), 4);
}

// Quitting within a bound: the write running at the deadline finishes, the writes that
// had not begun never run and are reported, their futures cancelled.
void tst_ClipStore::drainWithADeadlineDropsTheWritesNotBegunAndRollsBackTheOneUnderWay()
{
    std::latch running(1), finish(1);
    QFuture<ClipRecord> begun = m_store->write("hold", [&] {
        running.count_down();
        finish.wait();
        return repo().insert(textClip(QStringLiteral("begun")), at(1), true);
    });
    running.wait();
    QList<QFuture<ClipRecord>> waiting;
    for (int i = 2; i <= 3; ++i)
        waiting.append(m_store->insert(textClip(QStringLiteral("waiting %1").arg(i)), at(i), true));
    // Let the running write go once the waiting ones are dropped.
    std::thread finisher([&finish, last = waiting.last()] {
        const QDeadlineTimer generous(60000);
        while (!last.isCanceled() && !generous.hasExpired())
            std::this_thread::sleep_for(1ms);
        finish.count_down();
    });
    QTest::ignoreMessage(QtCriticalMsg, "writes not stored: 2 (the program quit first)");
    QTest::ignoreMessage(QtCriticalMsg, "hold not stored: the program quit first");
    const QList<StoreWriteFailure> failures = m_store->drain(QDeadlineTimer(0));
    finisher.join();

    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().error.primaryCode(), SQLITE_INTERRUPT);
    QVERIFY(begun.isFinished());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, begun.result());
    for (const QFuture<ClipRecord> &future : std::as_const(waiting))
        QVERIFY(future.isCanceled());
    // Stored whole or not at all, and the history opens as it was.
    const std::unique_ptr<ClipDatabase> again = m_files->open();
    QCOMPARE(ClipRepository(*again).count(), 0);
}

// A caller on another thread waits for its answers without the store's thread (which
// waits for it here), and its writes keep their place among the others.
void tst_ClipStore::waitedCallsAnswerOnTheWriterInCallOrder()
{
    QFuture<qint64> cleared = m_store->clearAll(false);
    ClipRecord stored;
    qint64 trimmed = -1;
    std::thread caller([&] {
        stored = m_store->insertWaited(textClip(QStringLiteral("from another thread")), at(1), true).get();
        trimmed = m_store->trimHistoryWaited(0).get();
    });
    caller.join(); // no event is processed meanwhile
    QVERIFY(stored.id);
    QCOMPARE(trimmed, 1);
    QCOMPARE(await(cleared), 0);
    QCOMPARE(repo().count(), 0);
}

// At a quit past its bound the writes not begun are dropped: a waited read that waited
// for them, and a write called afterwards, still answer.
void tst_ClipStore::stoppedWritesHoldUpNoWaitedCall()
{
    const QString image = m_store->sealImage(QByteArray("not referenced"));
    std::latch running(1), finish(1);
    m_store->write("hold", [&] {
        running.count_down();
        finish.wait();
    });
    running.wait();
    m_store->insert(textClip(QStringLiteral("dropped")), at(1), true);
    std::future<qint64> swept = m_store->removeOrphanImagesWaited(QDateTime::currentDateTimeUtc().addDays(1), 0s);
    QTest::ignoreMessage(QtCriticalMsg, "writes not stored: 1 (the program quit first)");
    m_store->stopWrites();
    finish.count_down();
    QCOMPARE(swept.wait_for(60s), std::future_status::ready);
    QCOMPARE(swept.get(), 1);
    QVERIFY(!QFile::exists(QFileInfo(m_files->databasePath()).path() + u'/' + image));
    std::future<void> later = m_store->recordGuardEntriesWaited({GuardLogEntry{at(2), QStringLiteral("otp"), {}}});
    QCOMPARE(later.wait_for(60s), std::future_status::ready);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, later.get());
    QCOMPARE(repo().count(), 0);
}

// Capture's store of a large copy takes long; a window's read called meanwhile runs
// at once on what is committed instead of waiting for it.
void tst_ClipStore::aWaitedWriteUnderWayHoldsUpNoWindowsRead()
{
    // A read called first keeps capture's write waiting until it is let go.
    std::latch running(1), finish(1);
    QFuture<void> earlier = m_store->read("hold", [&] {
        running.count_down();
        finish.wait();
    });
    running.wait();
    std::future<ClipRecord> stored = m_store->insertWaited(textClip(QStringLiteral("large copy")), at(1), true);
    std::promise<qint64> probed;
    m_store->read("probe", [&] { probed.set_value(repo().count()); });
    std::future<qint64> counted = probed.get_future();
    const bool probeRan = counted.wait_for(60s) == std::future_status::ready;
    const bool storedMeanwhile = stored.wait_for(0s) == std::future_status::ready;
    finish.count_down();
    counted.wait();
    QVERIFY(probeRan);
    QVERIFY(!storedMeanwhile);
    QCOMPARE(counted.get(), 0);
    await(earlier);
    QCOMPARE(stored.wait_for(60s), std::future_status::ready);
    QVERIFY(stored.get().id);
}

// The quit of a store with a pile of long reads queued (full-table counts over a big
// history) and a long write running: the reads are dropped or stopped, the write is
// rolled back at the deadline, and drain() returns.
void tst_ClipStore::drainWithADeadlineStopsEndlessReadsAndTheWriteUnderWay()
{
    // A statement that would run for days.
    static const QString endless = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 1000000000000) SELECT count(*) FROM n");
    QList<QFuture<qint64>> reads;
    for (int i = 0; i < 8; ++i) {
        reads.append(m_store->read("endless read", [this] {
            return m_database->pool().read([](Connection &connection) { return *connection.fetchInt64(endless); });
        }));
    }
    QFuture<qint64> write = m_store->write("endless write", [this] {
        return m_database->pool().write([](Connection &connection) {
            connection.execute(QStringLiteral("INSERT INTO guard_log(at, rule) VALUES (1, 'x')"));
            return *connection.fetchInt64(endless);
        });
    });
    QTest::ignoreMessage(QtCriticalMsg, "endless write not stored: the program quit first");
    const QList<StoreWriteFailure> failures = m_store->drain(QDeadlineTimer(200ms));

    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().error.primaryCode(), SQLITE_INTERRUPT);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, write.result());
    for (const QFuture<qint64> &read : std::as_const(reads))
        QVERIFY_THROWS_EXCEPTION(DatabaseError, read.result());
    const std::unique_ptr<ClipDatabase> again = m_files->open();
    QCOMPARE(GuardLogRepository(*again).count(), 0);
}

void tst_ClipStore::destroyingTheStoreStoresItsQueuedWrites()
{
    {
        HeldStoreWriter held(*m_database);
        QVERIFY(held.isHeld());
        for (int i = 0; i < 5; ++i)
            m_store->insert(textClip(QStringLiteral("late %1").arg(i)), at(i), true);
        held.release();
        m_store.reset();
    }
    QCOMPARE(repo().count(), 5);
}

// A full disk (here a file-size limit): the write fails, is logged at the error level
// and reported to its caller, nothing half-written stays, and the store goes on.
void tst_ClipStore::diskFullFailsTheWriteAndIsReported()
{
    m_database->checkpoint();
    const qint64 fileSize = QFileInfo(m_database->path()).size();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(fileSize + 64 * 1024);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^insert failed: ")));
    QFuture<ClipRecord> large = m_store->insert(textClip(QString(1024 * 1024, u'x')), at(1), true);
    QTRY_VERIFY(large.isFinished());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);

    QVERIFY_THROWS_EXCEPTION(DatabaseError, large.waitForFinished());
    QCOMPARE(await(m_store->count()), 0);
    const ClipRecord after = await(m_store->insert(textClip(QStringLiteral("room again")), at(2), true));
    QVERIFY(after.id);
    QCOMPARE(repo().count(), 1);
}

namespace {

// Holds the writer at the first row it deletes until released, as a large history keeps
// a clear busy.
struct HeldDeletion
{
    std::latch started{1};
    std::latch released{1};
    std::atomic<bool> first{true};

    static void hold(sqlite3_context *context, int, sqlite3_value **)
    {
        auto *self = static_cast<HeldDeletion *>(sqlite3_user_data(context));
        if (self->first.exchange(false)) {
            self->started.count_down();
            self->released.wait();
        }
        sqlite3_result_null(context);
    }
};

} // namespace

// The user confirmed a clear and quit while it was still erasing: the quit rolls back
// what is under way, yet after the restart none of the cleared clips comes back.
void tst_ClipStore::aClearUnderWayAtQuitStaysClearedAfterTheRestart()
{
    const ClipRecord pinned = repo().insert(textClip(QStringLiteral("pinned notes")), at(1), true);
    repo().setPinned(*pinned.id, true);
    for (int i = 2; i <= 300; ++i)
        repo().insert(textClip(QStringLiteral("hunter%1 password").arg(i)), at(i), true);

    HeldDeletion held;
    m_database->pool().writeWithoutTransaction([&](Connection &c) {
        sqlite3_create_function(c.handle(), "hold_deletion", 0, SQLITE_UTF8, &held, &HeldDeletion::hold, nullptr,
                                nullptr);
        c.execute(QStringLiteral("CREATE TEMP TRIGGER hold BEFORE DELETE ON main.clip BEGIN SELECT hold_deletion(); END"));
    });
    const QFuture<qint64> cleared = m_store->clearAll(true);
    held.started.wait();
    // The quit's bound has passed: the write under way stops and is rolled back.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("deleted clips not erased yet")));
    m_store->stopWrites();
    held.released.count_down();
    m_store->drain(QDeadlineTimer(0));
    QVERIFY(cleared.isFinished());
    m_store.reset();
    m_database.reset();

    m_database = m_files->open();
    m_store = std::make_unique<ClipStore>(*m_database);
    QCOMPARE(await(m_store->count()), 1);
    QCOMPARE(await(m_store->recentClips(10)).size(), 1);
    QVERIFY(await(m_store->search(QStringLiteral("hunter"), 10, 0)).isEmpty());
    // And the rows are erased, not only hidden.
    QCOMPARE(m_database->pool().read([](Connection &c) { return *c.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip")); }),
             1);
}

namespace {

// Makes capture's store of the text "long copy" run until it is stopped, as a huge
// copy's store keeps the writer busy; counts how often it began.
struct LongCopy
{
    std::atomic<int> begun{0};

    static void began(sqlite3_context *context, int, sqlite3_value **)
    {
        ++static_cast<LongCopy *>(sqlite3_user_data(context))->begun;
        sqlite3_result_null(context);
    }
    void install(ClipDatabase &database)
    {
        database.pool().writeWithoutTransaction([&](Connection &c) {
            sqlite3_create_function(c.handle(), "long_copy_began", 0, SQLITE_UTF8, this, &LongCopy::began, nullptr,
                                    nullptr);
            // A join of the history with itself eight times: far more rows than any run
            // of the test could count, each step stoppable.
            c.execute(QStringLiteral(
                "CREATE TEMP TRIGGER long_copy AFTER INSERT ON main.clip WHEN new.text = 'long copy' BEGIN "
                "SELECT long_copy_began(); SELECT count(*) FROM main.clip a, main.clip b, main.clip c, main.clip d, "
                "main.clip e, main.clip f, main.clip g, main.clip h; END"));
        });
    }
};

} // namespace

// The user confirms a deletion while capture stores a copy that takes long: the
// deletion commits without waiting for the copy, and a quit right after it (its bound
// already passed) gives the copy up, never the deletion. After the restart none of the
// deleted clips is back.
void tst_ClipStore::aDeletionNeverWaitsForALongCopyNorForItsQuit_data()
{
    QTest::addColumn<bool>("clearAll");
    QTest::addColumn<bool>("quitAtOnce");
    QTest::newRow("clear all, committed while the copy is stored") << true << false;
    QTest::newRow("clear all, then the quit at once") << true << true;
    QTest::newRow("delete one, committed while the copy is stored") << false << false;
    QTest::newRow("delete one, then the quit at once") << false << true;
}

void tst_ClipStore::aDeletionNeverWaitsForALongCopyNorForItsQuit()
{
    QFETCH(bool, clearAll);
    QFETCH(bool, quitAtOnce);
    const ClipRecord pinned = repo().insert(textClip(QStringLiteral("pinned notes")), at(1), true);
    repo().setPinned(*pinned.id, true);
    QList<ClipRecord> clips;
    for (int i = 2; i <= 21; ++i)
        clips.append(repo().insert(textClip(QStringLiteral("hunter%1 password").arg(i)), at(i), true));
    const ClipRecord doomed = clips.at(5);
    LongCopy longCopy;
    longCopy.install(*m_database);

    std::future<ClipRecord> copy = m_store->insertWaited(textClip(QStringLiteral("long copy")), at(100), true);
    QVERIFY(QTest::qWaitFor([&] { return longCopy.begun.load() > 0; }, 60000));
    QFuture<qint64> deletion = clearAll ? m_store->clearAll(true)
                                        : m_store->deleteClip(*doomed.id).then([](bool deleted) { return qint64(deleted); });
    if (!quitAtOnce) {
        QVERIFY2(QTest::qWaitFor([&] { return deletion.isFinished(); }, 60000), "the deletion waited for the copy");
        QCOMPARE(copy.wait_for(0s), std::future_status::timeout);
        // The copy stored after it, from the start.
        QVERIFY(QTest::qWaitFor([&] { return longCopy.begun.load() > 1; }, 60000));
    }
    m_store->drain(QDeadlineTimer(0));
    QVERIFY(deletion.isFinished());
    QVERIFY(!deletion.isCanceled());
    QCOMPARE(deletion.result(), clearAll ? qint64(clips.size()) : qint64(1));
    // Given up: rolled back, or dropped before it began again.
    QCOMPARE(copy.wait_for(60s), std::future_status::ready);
    bool givenUp = false;
    try {
        copy.get();
    } catch (...) {
        givenUp = true;
    }
    QVERIFY(givenUp);
    m_store.reset();
    m_database.reset();

    m_database = m_files->open();
    m_store = std::make_unique<ClipStore>(*m_database);
    const QList<ClipRecord> after = await(m_store->recentClips(100));
    QCOMPARE(after.size(), clearAll ? 1 : clips.size());
    for (const ClipRecord &record : after)
        QVERIFY(record.text != doomed.text && record.text != QStringLiteral("long copy"));
    QVERIFY(await(m_store->search(doomed.text.value(), 10, 0)).isEmpty());
}

namespace {

// A text long enough to be indexed after its row, ending with words found nowhere else.
QString largeText()
{
    return QStringLiteral("ordinary words again ").repeated(10000) + QStringLiteral("zanzibar quokka");
}

// Makes the first indexing of a waiting text (or the first `slowRuns`) run until it is
// stopped: before it takes the row off the wait, a join of the history with itself
// eight times, far more rows than any run of the test could count, each step stoppable.
struct SlowIndexing
{
    std::atomic<int> begun{0};
    int slowRuns = 1;

    static void began(sqlite3_context *context, int, sqlite3_value **)
    {
        auto *self = static_cast<SlowIndexing *>(sqlite3_user_data(context));
        sqlite3_result_int(context, ++self->begun <= self->slowRuns);
    }
    void install(ClipDatabase &database)
    {
        database.pool().writeWithoutTransaction([&](Connection &c) {
            sqlite3_create_function(c.handle(), "slow_indexing_began", 0, SQLITE_UTF8, this, &SlowIndexing::began,
                                    nullptr, nullptr);
            c.execute(QStringLiteral(
                "CREATE TEMP TRIGGER slow_indexing BEFORE DELETE ON main.clip_unindexed WHEN slow_indexing_began() "
                "BEGIN SELECT count(*) FROM main.clip a, main.clip b, main.clip c, main.clip d, main.clip e, "
                "main.clip f, main.clip g, main.clip h; END"));
        });
    }
};

// The warnings and worse the store logs while it lives.
struct StoreComplaints
{
    static inline QStringList lines;
    static inline QtMessageHandler previous = nullptr;

    StoreComplaints()
    {
        lines.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (type != QtDebugMsg && type != QtInfoMsg && QByteArray(context.category).startsWith("app.quorvane"))
                lines.append(text);
            previous(type, context, text);
        });
    }
    ~StoreComplaints() { qInstallMessageHandler(previous); }
};

} // namespace

// A large copy is listed the moment its row is committed, its indexing still to come
// behind the writes called after it; once that commits, the list is read again (an
// open query runs again with it) and the search finds the copy.
void tst_ClipStore::aLargeCopyIsListedAtOnceAndFoundOnceIndexed()
{
    std::unique_ptr<RecentClipsObservation> recent = m_store->observeRecent(10);
    QList<ClipRecord> listed;
    connect(recent.get(), &RecentClipsObservation::changed, this,
            [&](const QList<ClipRecord> &records) { listed = records; });
    std::atomic<bool> holding{false};
    std::latch release(1);
    auto letGo = qScopeGuard([&] { release.count_down(); });
    std::future<ClipRecord> stored = m_store->insertWaited(textClip(largeText()), at(1), true);
    QFuture<void> held = m_store->write("held", [&] {
        holding = true;
        release.wait();
    });
    QVERIFY(QTest::qWaitFor([&] { return holding.load(); }, 60000));

    QCOMPARE(stored.wait_for(60s), std::future_status::ready);
    const ClipRecord record = stored.get();
    QVERIFY(QTest::qWaitFor([&] { return listed.size() == 1; }, 60000));
    QCOMPARE(listed.first().id, record.id);
    QVERIFY(matchingRowIds(m_database->pool(), QStringLiteral("clip_fts"), QStringLiteral("quokka")).isEmpty());
    QVERIFY(matchingRowIds(m_database->pool(), QStringLiteral("clip_tri"), QStringLiteral("\"zibar quo\"")).isEmpty());
    QVERIFY(record.awaitingIndex);
    QVERIFY(listed.first().awaitingIndex);

    letGo.dismiss();
    release.count_down();
    await(held);
    QVERIFY2(QTest::qWaitFor([&] { return listed.size() == 1 && !listed.first().awaitingIndex; }, 120000),
             "the list was not read again once the copy was indexed");
    const QList<ClipRecord> found = await(m_store->search(QStringLiteral("zanzibar quokka"), 10, 0));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().id, record.id);
    checkIndexIntegrity(m_database->pool(), QStringLiteral("clip_fts"));
    checkIndexIntegrity(m_database->pool(), QStringLiteral("clip_tri"));
}

// The user deletes a clip (or pins one) while a large text is being indexed: that write
// commits first, and the indexing, rolled back, runs again after it.
void tst_ClipStore::aDeletionGoesAheadOfALargeTextsIndexing_data()
{
    QTest::addColumn<bool>("pin");
    QTest::newRow("a deletion") << false;
    QTest::newRow("a window's write") << true;
}

void tst_ClipStore::aDeletionGoesAheadOfALargeTextsIndexing()
{
    QFETCH(bool, pin);
    QList<ClipRecord> clips;
    for (int i = 1; i <= 20; ++i)
        clips.append(repo().insert(textClip(QStringLiteral("hunter%1 password").arg(i)), at(i), true));
    SlowIndexing slow;
    slow.install(*m_database);
    // The writes that commit, in order: a rolled-back one leaves no line.
    m_database->pool().writeWithoutTransaction([](Connection &c) {
        c.executeScript(QStringLiteral(
            "CREATE TEMP TABLE committed (what TEXT); "
            "CREATE TEMP TRIGGER deletion_committed AFTER INSERT ON main.clip_cleared "
            "BEGIN INSERT INTO committed VALUES ('deletion'); END; "
            "CREATE TEMP TRIGGER pin_committed AFTER UPDATE OF pinned ON main.clip "
            "BEGIN INSERT INTO committed VALUES ('pin'); END; "
            "CREATE TEMP TRIGGER indexing_committed AFTER DELETE ON main.clip_unindexed "
            "BEGIN INSERT INTO committed VALUES ('indexing'); END"));
    });
    const auto committed = [&] {
        return m_database->pool().writeWithoutTransaction([](Connection &c) {
            return QStringList(c.fetchAll(QStringLiteral("SELECT what FROM temp.committed ORDER BY rowid"), {},
                                          [](const Row &row) { return row.text(0); }));
        });
    };
    const ClipRecord copy = m_store->insertWaited(textClip(largeText()), at(100), true).get();
    QVERIFY(QTest::qWaitFor([&] { return slow.begun.load() > 0; }, 60000));

    if (pin)
        await(m_store->setPinned(*clips.at(3).id, true));
    else
        QVERIFY(await(m_store->deleteClip(*clips.at(3).id)));
    QVERIFY(QTest::qWaitFor([&] { return !repo().record(*copy.id)->awaitingIndex; }, 120000));
    QVERIFY(slow.begun.load() >= 2);
    QCOMPARE(committed(), (QStringList{pin ? "pin" : "deletion", "indexing"}));
    QCOMPARE(matchingRowIds(m_database->pool(), QStringLiteral("clip_fts"), QStringLiteral("quokka")),
             QList<qint64>{*copy.id});
    checkIndexIntegrity(m_database->pool(), QStringLiteral("clip_fts"));
    checkIndexIntegrity(m_database->pool(), QStringLiteral("clip_tri"));
}

// The store ends while a large text is being indexed (the program quits, within its
// bound or past it, or the store just closes): the indexing is given up at once and in
// silence, the text stays listed, and the next start indexes it.
void tst_ClipStore::aTextLeftWaitingIsIndexedAtTheNextStart_data()
{
    QTest::addColumn<int>("deadlineMs"); // -1: no quit, the store closes
    QTest::newRow("the store closes") << -1;
    QTest::newRow("a quit within its bound") << 600000;
    QTest::newRow("a quit past its bound") << 0;
}

void tst_ClipStore::aTextLeftWaitingIsIndexedAtTheNextStart()
{
    QFETCH(int, deadlineMs);
    for (int i = 1; i <= 20; ++i)
        repo().insert(textClip(QStringLiteral("note %1").arg(i)), at(i), true);
    SlowIndexing slow;
    slow.slowRuns = 1000;
    slow.install(*m_database);
    const ClipRecord copy = m_store->insertWaited(textClip(largeText()), at(100), true).get();
    QVERIFY(QTest::qWaitFor([&] { return slow.begun.load() > 0; }, 60000));
    {
        const StoreComplaints complaints;
        if (deadlineMs >= 0)
            QVERIFY(m_store->drain(QDeadlineTimer(deadlineMs)).isEmpty());
        m_store.reset();
        QCOMPARE(complaints.lines, QStringList());
    }
    m_database.reset();

    m_database = m_files->open();
    const std::optional<ClipRecord> left = repo().record(*copy.id);
    QVERIFY(left);
    QVERIFY(left->awaitingIndex);
    m_store = std::make_unique<ClipStore>(*m_database);
    QVERIFY(QTest::qWaitFor([&] { return !repo().record(*copy.id)->awaitingIndex; }, 120000));
    const QList<ClipRecord> found = await(m_store->search(QStringLiteral("quokka"), 10, 0));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().id, copy.id);
}

QTEST_GUILESS_MAIN(tst_ClipStore)
#include "tst_ClipStore.moc"

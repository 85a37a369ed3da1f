#include "ClipStoreFixture.h"
#include "SanitizedBuild.h"

#include "storage/ClipRepository.h"
#include "store/ClipStore.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QTest>

#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// Random mixes of reads, writes and capture's waited writes, called from the store's
// thread while their work takes random turns on the writer and the read threads; what
// each call saw and when it ran is held against the store's ordering rules.
namespace {

enum class Kind { read, write, waitedWrite };

struct Call
{
    Kind kind;
    int writesBefore = 0;        // writes of any kind called before it
    int gatingWritesBefore = 0;  // the call-order number (among writes) of the last gating write before it
    int writeNumber = 0;         // a write's place among the writes, from 1
    qint64 seen = -1;            // a read: how many clips it found
    int started = -1, ended = -1; // places in the event log (reads and gating writes)
};

NewClip textClip(const QString &text)
{
    NewClip clip;
    clip.kind = QStringLiteral("text");
    clip.text = text;
    return clip;
}

// A little work of random length, so that the threads take turns differently each time.
void jitter(std::mt19937 &random)
{
    const int rounds = std::uniform_int_distribution<int>(0, 3)(random);
    for (int i = 0; i < rounds; ++i)
        std::this_thread::yield();
}

} // namespace

class tst_ClipStoreOrder : public QObject
{
    Q_OBJECT

private slots:
    void everyInterleavingKeepsTheCallOrder();
};

void tst_ClipStoreOrder::everyInterleavingKeepsTheCallOrder()
{
    const int rounds = int(unlessSanitized(150, 30));
    const int callsPerRound = 40;
    QSet<QByteArray> interleavings;
    int readsBesideAnUnfinishedWaitedWrite = 0;

    for (int round = 0; round < rounds; ++round) {
        ClipStoreFixture files;
        const auto database = files.open();
        ClipStore store(*database);
        std::mt19937 random(1000u + unsigned(round));

        std::mutex logMutex;
        QByteArray log; // one letter per event: which call started or ended, in order
        int events = 0;
        std::vector<Call> calls(callsPerRound);
        const auto mark = [&](int call, bool start) {
            std::lock_guard lock(logMutex);
            (start ? calls[call].started : calls[call].ended) = events++;
            log += char((start ? 'A' : 'a') + call % 26);
        };

        std::vector<std::mt19937> randoms;
        for (int i = 0; i < callsPerRound; ++i)
            randoms.emplace_back(random());
        QList<int> finishedOrder;
        std::vector<std::future<ClipRecord>> waited;
        int writes = 0, lastGating = 0;
        for (int i = 0; i < callsPerRound; ++i) {
            Call &call = calls[i];
            const int pick = std::uniform_int_distribution<int>(0, 9)(random);
            call.kind = pick < 4 ? Kind::read : pick < 7 ? Kind::write : Kind::waitedWrite;
            call.writesBefore = writes;
            call.gatingWritesBefore = lastGating;
            std::mt19937 &own = randoms[i];
            switch (call.kind) {
            case Kind::read:
                store.read("probe", [&, i] {
                         mark(i, true);
                         jitter(own);
                         calls[i].seen = ClipRepository(*database).count();
                         jitter(own);
                         mark(i, false);
                     })
                    .then(QtFuture::Launch::Sync, [&, i] { finishedOrder.append(i); });
                break;
            case Kind::write:
                call.writeNumber = ++writes;
                lastGating = writes;
                store.write("store", [&, i] {
                         mark(i, true);
                         jitter(own);
                         ClipRepository(*database).insert(textClip(QStringLiteral("gating %1").arg(i)),
                                                          QDateTime::currentDateTimeUtc(), false);
                         jitter(own);
                         mark(i, false);
                     })
                    .then(QtFuture::Launch::Sync, [&, i] { finishedOrder.append(i); });
                break;
            case Kind::waitedWrite:
                call.writeNumber = ++writes;
                waited.push_back(store.insertWaited(textClip(QStringLiteral("waited %1").arg(i)),
                                                    QDateTime::currentDateTimeUtc(), false));
                break;
            }
            if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
                jitter(random);
        }
        QVERIFY(store.drain().isEmpty());
        for (std::future<ClipRecord> &future : waited)
            QVERIFY(future.get().id > 0);
        interleavings.insert(log);

        int previousWriteEnd = -1;
        QList<int> expectedOrder;
        for (int i = 0; i < callsPerRound; ++i) {
            const Call &call = calls[i];
            const QByteArray where = QStringLiteral("round %1, call %2").arg(round).arg(i).toUtf8();
            if (call.kind != Kind::waitedWrite)
                expectedOrder.append(i);
            if (call.kind == Kind::read) {
                // Every gating write called before it (and every write before those) is
                // in what it saw; no write called after it is.
                QVERIFY2(call.seen >= call.gatingWritesBefore, where.constData());
                QVERIFY2(call.seen <= call.writesBefore, where.constData());
                if (call.seen < call.writesBefore)
                    ++readsBesideAnUnfinishedWaitedWrite;
                for (int j = 0; j < i; ++j) {
                    if (calls[j].kind == Kind::write)
                        QVERIFY2(calls[j].ended < call.started, where.constData());
                }
            } else if (call.kind == Kind::write) {
                // Writes one at a time in call order, each after the reads called before it.
                QVERIFY2(previousWriteEnd < call.started, where.constData());
                previousWriteEnd = call.ended;
                for (int j = 0; j < i; ++j) {
                    if (calls[j].kind == Kind::read)
                        QVERIFY2(calls[j].ended < call.started, where.constData());
                }
            }
        }
        // The futures of a window's calls finish on the store's thread in call order.
        QCOMPARE(finishedOrder, expectedOrder);
    }
    qInfo("%d rounds of %d calls, %lld different interleavings, %d reads ran beside a waited write called "
          "before them",
          rounds, callsPerRound, qlonglong(interleavings.size()), readsBesideAnUnfinishedWaitedWrite);
}

QTEST_GUILESS_MAIN(tst_ClipStoreOrder)
#include "tst_ClipStoreOrder.moc"

#include "ClipStoreFixture.h"
#include "SanitizedBuild.h"

#include "storage/ClipRepository.h"
#include "store/ClipStore.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QTest>

#include <atomic>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// Random mixes of a window's reads and writes, called from the store's thread, and
// capture's waited writes, called from a thread of its own that waits for each, while
// their work takes random turns on the writer and the read threads; what each call saw
// and when it ran is held against the store's ordering rules.
namespace {

enum class Kind { read, write, waitedWrite };

struct Call
{
    Kind kind = Kind::read;
    int calling = -1, called = -1;  // places in the event log: the call made, and returned
    int started = -1, ended = -1;   // the same: its work begun, and ended
    qint64 seen = -1;               // a read: how many clips it found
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

bool overlap(const Call &a, const Call &b)
{
    return a.started < b.ended && b.started < a.ended;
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
    // The window's calls come first in `calls`, then capture's.
    const int windowCalls = 30;
    const int waitedCalls = 10;
    const int callsPerRound = windowCalls + waitedCalls;
    QSet<QByteArray> interleavings;
    int reads = 0;
    int readsBesideAnEarlierWaitedWrite = 0;
    int callsMadeTogether = 0;

    for (int round = 0; round < rounds; ++round) {
        ClipStoreFixture files;
        const auto database = files.open();
        ClipStore store(*database);
        std::mt19937 random(1000u + unsigned(round));
        std::mt19937 captureRandom(random());

        std::mutex logMutex;
        QByteArray log; // one letter per event: which call started or ended, in order
        int events = 0;
        std::vector<Call> calls(callsPerRound);
        const auto stamp = [&](int &place) {
            std::lock_guard lock(logMutex);
            place = events++;
        };
        const auto mark = [&](int call, bool start) {
            std::lock_guard lock(logMutex);
            (start ? calls[call].started : calls[call].ended) = events++;
            log += char((start ? 'A' : 'a') + call % 26);
        };
        std::vector<std::mt19937> randoms;
        for (int i = 0; i < callsPerRound; ++i)
            randoms.emplace_back(random());
        const auto storeClip = [&](int i, const char *what) {
            mark(i, true);
            jitter(randoms[i]);
            ClipRepository(*database).insert(textClip(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i)),
                                             QDateTime::currentDateTimeUtc(), false);
            jitter(randoms[i]);
            mark(i, false);
        };

        // Capture's thread, as in the program: a waited write, then a wait for its answer.
        // Its calls are made while the window's are: the log tells their order where the
        // one returned before the other was made.
        std::atomic<int> waitedFailures = 0;
        std::thread capture([&] {
            for (int i = windowCalls; i < callsPerRound; ++i) {
                calls[i].kind = Kind::waitedWrite;
                stamp(calls[i].calling);
                std::future<void> stored = store.writeWaited([&, i] { storeClip(i, "waited"); });
                stamp(calls[i].called);
                try {
                    stored.get();
                } catch (...) {
                    ++waitedFailures;
                }
                jitter(captureRandom);
            }
        });

        QList<int> finishedOrder;
        for (int i = 0; i < windowCalls; ++i) {
            Call &call = calls[i];
            call.kind = std::uniform_int_distribution<int>(0, 9)(random) < 6 ? Kind::read : Kind::write;
            stamp(call.calling);
            if (call.kind == Kind::read) {
                store.read("probe", [&, i] {
                         mark(i, true);
                         jitter(randoms[i]);
                         calls[i].seen = ClipRepository(*database).count();
                         jitter(randoms[i]);
                         mark(i, false);
                     })
                    .then(QtFuture::Launch::Sync, [&, i] { finishedOrder.append(i); });
            } else {
                store.write("store", [&, i] { storeClip(i, "gating"); })
                    .then(QtFuture::Launch::Sync, [&, i] { finishedOrder.append(i); });
            }
            stamp(call.called);
            if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
                jitter(random);
        }
        capture.join();
        QVERIFY(store.drain().isEmpty());
        QCOMPARE(waitedFailures.load(), 0);
        interleavings.insert(log);

        // Whether call `a` surely took its place before call `b`: made first on the same
        // thread, or returned before `b` was made.
        const auto before = [&](int a, int b) {
            const bool sameThread = (a < windowCalls) == (b < windowCalls);
            return sameThread ? a < b : calls[a].called < calls[b].calling;
        };
        QList<int> expectedOrder;
        for (int i = 0; i < callsPerRound; ++i) {
            const Call &call = calls[i];
            const QByteArray where = QStringLiteral("round %1, call %2").arg(round).arg(i).toUtf8();
            QVERIFY2(call.started >= 0 && call.ended > call.started, where.constData());
            if (i < windowCalls)
                expectedOrder.append(i);
            if (call.kind == Kind::read) {
                ++reads;
                // It saw exactly what was committed while it ran: each write that ended
                // before it started, none that started after it ended.
                int endedBefore = 0, startedBefore = 0;
                bool besideAWaitedWrite = false;
                for (int j = 0; j < callsPerRound; ++j) {
                    const Call &other = calls[j];
                    if (other.kind == Kind::read)
                        continue;
                    endedBefore += other.ended < call.started;
                    startedBefore += other.started < call.ended;
                    // Every gating write called before it is in what it saw.
                    if (other.kind == Kind::write && before(j, i))
                        QVERIFY2(other.ended < call.started, where.constData());
                    // No write called after it is.
                    if (before(i, j))
                        QVERIFY2(call.ended < other.started, where.constData());
                    // Counted: it ran while a waited write called before it was under way.
                    if (other.kind == Kind::waitedWrite && before(j, i) && overlap(other, call))
                        besideAWaitedWrite = true;
                }
                QVERIFY2(call.seen >= endedBefore && call.seen <= startedBefore, where.constData());
                readsBesideAnEarlierWaitedWrite += besideAWaitedWrite;
            } else {
                // Writes of both kinds one at a time, in call order.
                for (int j = 0; j < callsPerRound; ++j) {
                    if (j == i || calls[j].kind == Kind::read)
                        continue;
                    QVERIFY2(!overlap(calls[j], call), where.constData());
                    if (before(j, i))
                        QVERIFY2(calls[j].ended < call.started, where.constData());
                }
            }
        }
        // The futures of a window's calls finish on the store's thread in call order.
        QCOMPARE(finishedOrder, expectedOrder);
        for (int i = 0; i < windowCalls; ++i) {
            for (int j = windowCalls; j < callsPerRound; ++j)
                callsMadeTogether += !before(i, j) && !before(j, i);
        }
    }
    qInfo("%d rounds of %d calls (%d waited writes from capture's thread), %lld different interleavings, "
          "%d window calls made while a waited write was being made; %d of %d reads ran beside a waited write "
          "called before them",
          rounds, callsPerRound, waitedCalls, qlonglong(interleavings.size()), callsMadeTogether,
          readsBesideAnEarlierWaitedWrite, reads);
}

QTEST_GUILESS_MAIN(tst_ClipStoreOrder)
#include "tst_ClipStoreOrder.moc"

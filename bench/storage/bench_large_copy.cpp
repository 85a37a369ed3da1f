// A large plain text stored as capture stores it (a waited insert), measured from the
// call: when a reader first lists it ("listed_s"), when the search first finds a word
// near its end ("searchable_s"), and how long a deletion of another clip, called once
// the copy's store has begun, takes to commit ("deletion_commit_s"). Sizes in MB.

#include "BenchSmoke.h"
#include "QtBenchmarkMain.h"

#include "FakeClock.h"

#include "search/ClipSearch.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/InMemoryKeyProvider.h"
#include "store/ClipStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Store
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x21')};
    FakeClock clock;
    std::unique_ptr<ClipDatabase> database =
        std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
    std::unique_ptr<ClipStore> store = std::make_unique<ClipStore>(*database);
};

// Words of many kinds, as a log or a data dump holds them, ending with `last`.
QString largeText(qsizetype characters, const QString &last)
{
    QString text;
    text.reserve(characters + last.size() + 16);
    quint32 seed = 7;
    while (text.size() < characters) {
        seed = seed * 1664525u + 1013904223u;
        text += QString::number(seed, 36) + u' ';
    }
    return text + last;
}

// Seconds from `start` until `done()` holds, looked at every millisecond.
template <typename Done>
double secondsUntil(const QElapsedTimer &start, Done done)
{
    while (!done())
        std::this_thread::sleep_for(1ms);
    return double(start.nsecsElapsed()) / 1e9;
}

void BM_LargeCopy(benchmark::State &state)
{
    const qsizetype characters = benchSmoke() ? 256 * 1024 : state.range(0) << 20;
    double listed = 0, searchable = 0, deletion = 0;
    int round = 0;
    for (auto _ : state) {
        Store s;
        NewClip other;
        other.kind = QStringLiteral("text");
        other.text = QStringLiteral("a clip the user deletes");
        const ClipRecord doomed = ClipRepository(*s.database).insert(other, s.clock.now(), true);
        const QString word = QStringLiteral("zqxlastword%1").arg(++round);
        NewClip copy;
        copy.kind = QStringLiteral("text");
        copy.text = largeText(characters, word);

        QElapsedTimer since;
        since.start();
        std::future<ClipRecord> stored = s.store->insertWaited(copy, s.clock.now(), true);
        // The deletion is confirmed once the copy's store is under way.
        std::this_thread::sleep_for(50ms);
        QElapsedTimer deleting;
        deleting.start();
        QFuture<bool> deleted = s.store->deleteClip(*doomed.id);
        std::thread deletionWatch([&] {
            deletion += secondsUntil(deleting, [&] { return deleted.isResultReadyAt(0) || deleted.isFinished(); });
        });
        ClipRepository repository(*s.database);
        listed += secondsUntil(since, [&] {
            const QList<ClipRecord> list = repository.recentClips(2);
            return std::any_of(list.cbegin(), list.cend(), [&](const ClipRecord &r) { return r.id != doomed.id; });
        });
        ClipSearch search(*s.database);
        searchable += secondsUntil(since, [&] { return !search.search(word, 1, 0).isEmpty(); });
        deletionWatch.join();
        stored.wait();
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents();
    }
    state.counters["listed_s"] = listed / double(state.iterations());
    state.counters["searchable_s"] = searchable / double(state.iterations());
    state.counters["deletion_commit_s"] = deletion / double(state.iterations());
}
BENCHMARK(BM_LargeCopy)->Arg(10)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSize(3, 1));

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "app.quorvane.*.warning=false");
    return runQtBenchmarks(argc, argv);
}

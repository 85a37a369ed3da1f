// The clip store at full size: the fetch behind observeRecent(200), one insert with
// de-duplication, the panel's category counts and "Clear History", on a real encrypted
// ClipDatabase holding 100,000 clips of mixed text.
#include "BenchLatency.h"
#include "BenchSmoke.h"
#include "ClipCorpus.h"
#include "QtBenchmarkMain.h"


#include <benchmark/benchmark.h>

#include <QEventLoop>

#include <vector>

namespace {

struct Store : CorpusStore
{
    Store() : CorpusStore(20240611, benchSize(100'000, 500)), nextClip(filled) {}
    int nextClip; // the number, and the time, of the next copy
};

Store &store()
{
    return benchFixture<Store>();
}

// timedIterations plus the number of stored clips.
template <typename Body>
void timedStoreIterations(benchmark::State &state, Body body)
{
    timedIterations(state, body);
    state.counters["clips"] = double(store().repository->count());
}

// The query each observation result comes from: all columns, list order, LIMIT 200,
// in a read transaction on a reader connection.
void BM_ObserveRecentFetch(benchmark::State &state)
{
    Store &s = store();
    timedStoreIterations(state, [&] {
        const QList<ClipRecord> records = s.repository->recentClips(200, 0);
        benchmark::DoNotOptimize(records.size());
    });
}
BENCHMARK(BM_ObserveRecentFetch)->Unit(benchmark::kMillisecond);

// observeRecent(200) from the call to the first list delivered on this thread.
void BM_ObserveRecentFirstList(benchmark::State &state)
{
    Store &s = store();
    timedStoreIterations(state, [&] {
        QEventLoop loop;
        qsizetype delivered = 0;
        const DatabaseObservation observation = s.repository->observeRecent(
            200, &loop,
            [&](const QList<ClipRecord> &records) {
                delivered = records.size();
                loop.quit();
            },
            [&](const DatabaseError &) { loop.quit(); });
        loop.exec();
        benchmark::DoNotOptimize(delivered);
    });
}
BENCHMARK(BM_ObserveRecentFirstList)->Unit(benchmark::kMillisecond);

// One new copy with de-duplication on, in its own write transaction.
void BM_InsertDeduplicatedNew(benchmark::State &state)
{
    Store &s = store();
    timedStoreIterations(state, [&] {
        const int n = s.nextClip++;
        const ClipRecord record = s.repository->insert(s.corpus.clip(n), ClipCorpus::timeOf(n), true);
        benchmark::DoNotOptimize(record.id);
    });
}
BENCHMARK(BM_InsertDeduplicatedNew)->Unit(benchmark::kMillisecond);

// A copy of text already stored: found by its hash and merged into the stored row.
void BM_InsertDeduplicatedRepeat(benchmark::State &state)
{
    Store &s = store();
    int n = 0;
    // Texts from the middle of the history, so each repeat moves an older clip up.
    std::vector<QString> stored;
    for (const ClipRecord &record : s.repository->recentClips(1000, s.clipCount / 2))
        stored.push_back(*record.text);
    timedStoreIterations(state, [&] {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = stored[n++ % stored.size()];
        clip.sourceBundle = QStringLiteral("org.mozilla.firefox");
        const ClipRecord record = s.repository->insert(clip, ClipCorpus::timeOf(s.nextClip++), true);
        benchmark::DoNotOptimize(record.id);
    });
}
BENCHMARK(BM_InsertDeduplicatedRepeat)->Unit(benchmark::kMillisecond);

// The panel's type rail counts: a read of the whole history.
void BM_CategoryCounts(benchmark::State &state)
{
    Store &s = store();
    timedStoreIterations(state, [&] {
        const ClipCategoryCounts counts = s.repository->categoryCounts();
        benchmark::DoNotOptimize(counts.all);
    });
}
BENCHMARK(BM_CategoryCounts)->Unit(benchmark::kMillisecond);

// "Clear History" keeping the pinned clips, on a history of its own (it is emptied),
// as the user waits for it: the deletion's own commit, then every unpinned clip erased
// from the table, its indexes and both full-text indexes (freed pages overwritten), and
// the log copied into the file and truncated.
void BM_ClearHistory(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto history = std::make_unique<CorpusStore>(20240613, benchSize(100'000, 300));
        const QList<ClipRecord> newest = history->repository->recentClips(5, 0);
        for (const ClipRecord &record : newest)
            history->repository->setPinned(*record.id, true);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const qint64 deleted = history->repository->clearAll(true);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        state.counters["deleted"] = double(deleted);
        state.counters["kept"] = double(history->repository->count());
        history.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClearHistory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}

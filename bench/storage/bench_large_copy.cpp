// A large plain text stored as capture stores it (a waited insert), measured from the
// call: when a reader first lists it ("listed_s"), when the search first finds a word
// near its end ("searchable_s"), and how long a deletion of another clip takes to commit
// when it is called 50 ms after the copy ("deletion_in_store_s": while its row, or its
// row and its index, are written) and when it is called once the copy is listed
// ("deletion_once_listed_s": while its index is written, where it is written after the
// row). Sizes in MB.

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
    double listed = 0, searchable = 0, inStore = 0, onceListed = 0;
    int round = 0;
    for (auto _ : state) {
        Store s;
        ClipRepository repository(*s.database);
        NewClip other;
        other.kind = QStringLiteral("text");
        other.text = QStringLiteral("a clip the user deletes");
        const ClipRecord first = repository.insert(other, s.clock.now(), true);
        other.text = QStringLiteral("another clip the user deletes");
        const ClipRecord second = repository.insert(other, s.clock.now(), true);
        const QString word = QStringLiteral("zqxlastword%1").arg(++round);
        NewClip copy;
        copy.kind = QStringLiteral("text");
        copy.text = largeText(characters, word);

        QElapsedTimer since;
        since.start();
        std::future<ClipRecord> stored = s.store->insertWaited(copy, s.clock.now(), true);
        // Seconds from the call until the deletion of `doomed` has committed.
        const auto deletion = [&](const ClipRecord &doomed, double &total) {
            QElapsedTimer deleting;
            deleting.start();
            QFuture<bool> deleted = s.store->deleteClip(*doomed.id);
            return std::thread([&total, deleting, deleted] {
                total += secondsUntil(deleting, [&] { return deleted.isResultReadyAt(0) || deleted.isFinished(); });
            });
        };
        std::this_thread::sleep_for(50ms);
        std::thread firstWatch = deletion(first, inStore);
        listed += secondsUntil(since, [&] {
            const QList<ClipRecord> list = repository.recentClips(3);
            return std::any_of(list.cbegin(), list.cend(),
                               [&](const ClipRecord &r) { return r.id != first.id && r.id != second.id; });
        });
        std::thread secondWatch = deletion(second, onceListed);
        ClipSearch search(*s.database);
        searchable += secondsUntil(since, [&] { return !search.search(word, 1, 0).isEmpty(); });
        firstWatch.join();
        secondWatch.join();
        stored.wait();
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents();
    }
    const double n = double(state.iterations());
    state.counters["listed_s"] = listed / n;
    state.counters["searchable_s"] = searchable / n;
    state.counters["deletion_in_store_s"] = inStore / n;
    state.counters["deletion_once_listed_s"] = onceListed / n;
}
BENCHMARK(BM_LargeCopy)->Arg(10)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSize(3, 1));

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "app.quorvane.*.warning=false");
    return runQtBenchmarks(argc, argv);
}

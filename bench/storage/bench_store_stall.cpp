// How late a GUI-thread timer fires while the store works: a 1 MB copy stored, and a
// deletion that meets a reader holding a long read. Each runs once through the
// asynchronous ClipStore and once synchronously on the same thread, for comparison.
// Counter "worst_late_ms": the largest delay of a 1 ms precise timer past its due time.

#include "BenchSmoke.h"
#include "QtBenchmarkMain.h"

#include "FakeClock.h"

#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "store/ClipStore.h"
#include "storage/InMemoryKeyProvider.h"
#include "storage/database/Connection.h"
#include "storage/database/DatabasePool.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <latch>
#include <memory>
#include <thread>

namespace {

struct Store
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x21')};
    FakeClock clock;
    std::unique_ptr<ClipDatabase> database =
        std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
    std::unique_ptr<ClipStore> store = std::make_unique<ClipStore>(*database);
    int copies = 0;

    NewClip copy(qsizetype bytes)
    {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        // Words, so the full-text indexes have work to do.
        QString text = QStringLiteral("copy %1 ").arg(++copies);
        while (text.size() < bytes)
            text += QStringLiteral("lorem ipsum dolor sit amet %1 ").arg(text.size());
        clip.text = text;
        return clip;
    }
};

// Runs `work` from this thread's event loop; `work` calls `done()` when it is over.
// Answers the worst lateness of a 1 ms timer meanwhile.
double worstLateness(const std::function<void(std::function<void()> done)> &work)
{
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QElapsedTimer since;
    double worst = 0;
    bool finished = false;
    // The loop ends on the first tick after the work, so a stall at its very end counts.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        worst = std::max(worst, double(since.nsecsElapsed()) / 1e6 - 1.0);
        since.restart();
        if (finished)
            loop.quit();
    });
    since.start();
    probe.start();
    QTimer::singleShot(0, [&] { work([&] { finished = true; }); });
    loop.exec();
    probe.stop();
    return worst;
}

// A reader that holds a read transaction on the store until released.
class LongReader
{
public:
    explicit LongReader(ClipDatabase &database)
        : m_thread([this, &database] {
              database.pool().read([this](Connection &c) {
                  c.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip"));
                  m_in.count_down();
                  m_release.wait();
              });
          })
    {
        m_in.wait();
    }
    ~LongReader()
    {
        m_release.count_down();
        m_thread.join();
    }

private:
    std::latch m_in{1}, m_release{1};
    std::thread m_thread;
};

const qsizetype copyBytes = benchSize<qsizetype>(1024 * 1024, 64 * 1024);

void BM_StoreLargeCopy(benchmark::State &state, bool asynchronous)
{
    Store s;
    double worst = 0;
    for (auto _ : state) {
        const NewClip clip = s.copy(copyBytes);
        const QDateTime time = s.clock.now();
        worst = std::max(worst, worstLateness([&](std::function<void()> done) {
            if (asynchronous) {
                s.store->insert(clip, time, true).then(s.store.get(), [done](const ClipRecord &) { done(); });
            } else {
                ClipRepository(*s.database).insert(clip, time, true);
                done();
            }
        }));
    }
    state.counters["worst_late_ms"] = worst;
}
BENCHMARK_CAPTURE(BM_StoreLargeCopy, asynchronous, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_StoreLargeCopy, synchronous, false)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeleteMeetingALongReader(benchmark::State &state, bool asynchronous)
{
    Store s;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ClipRecord doomed = ClipRepository(*s.database).insert(s.copy(64 * 1024), s.clock.now(), true);
        auto reader = std::make_unique<LongReader>(*s.database);
        state.ResumeTiming();
        worst = std::max(worst, worstLateness([&](std::function<void()> done) {
            if (asynchronous) {
                s.store->deleteClip(*doomed.id).then(s.store.get(), [done](bool) { done(); });
            } else {
                ClipRepository(*s.database).deleteClip(*doomed.id);
                done();
            }
        }));
        state.PauseTiming();
        reader.reset();
        s.database->checkpoint();
        state.ResumeTiming();
    }
    state.counters["worst_late_ms"] = worst;
}
BENCHMARK_CAPTURE(BM_DeleteMeetingALongReader, asynchronous, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_DeleteMeetingALongReader, synchronous, false)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // The owed checkpoint's warning is expected here.
    qputenv("QT_LOGGING_RULES", "app.quorvane.*.warning=false");
    return runQtBenchmarks(argc, argv);
}

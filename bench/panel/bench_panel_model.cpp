// The panel model over a store of 100,000 clips: from a keystroke in the search field
// to the rows being ready (the typing pause left out), and from a new copy committed
// to the shown panel's list painted with it. Each reports the median and 90th
// percentile of its latency and the worst time the GUI thread was blocked meanwhile (a
// probe timer that asks to fire every millisecond, worst_block_ms), beside an idle
// baseline of the same probe; the copy also reports the CPU time of the longest single
// event the GUI thread handled (gui_worst_event_cpu_ms), which the machine's load does
// not lengthen. The goal is a median under 16 ms and no block over 4 ms.
#include "BenchLatency.h"
#include "BenchSmoke.h"
#include "PaintWatch.h"
#include "QtBenchmarkMain.h"
#include "StallProbe.h"
#include "TimedApplication.h"
#include "../storage/ClipCorpus.h"

#include "panel/ClipListModel.h"
#include "panel/ClipListView.h"
#include "panel/ClipPanel.h"
#include "panel/PanelController.h"
#include "panel/PanelView.h"
#include "panel/PanelViewModel.h"
#include "paste/PasteCoordinator.h"
#include "store/ClipStore.h"

#include "FakeDeviceOwnerAuthentication.h"
#include "FakeNotices.h"
#include "FakePastePlatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

template <typename Done>
void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Panel
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x41')};
    FakeClock clock{QDateTime(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc())};
    std::unique_ptr<ClipDatabase> database;
    std::unique_ptr<ClipStore> store;
    FakePastePlatform paste;
    std::unique_ptr<PasteService> service;
    FakeNotices notices;
    std::unique_ptr<PasteCoordinator> coordinator;
    FakeDeviceOwnerAuthentication authentication;
    std::unique_ptr<PanelViewModel> model;
    ClipCorpus corpus{7};
    int next = 0;

    Panel()
    {
        database = std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
        const int count = benchSize(100'000, 2'000);
        const double seconds = corpus.fill(*database, ClipRepository(*database), count);
        next = count;
        std::fprintf(stderr, "filled %d clips in %.1f s\n", count, seconds);
        store = std::make_unique<ClipStore>(*database);
        service = std::make_unique<PasteService>(paste.platform(), PasteService::defaultKeyDelay,
                                                 PasteService::ImageLoader());
        coordinator = std::make_unique<PasteCoordinator>(*service, *store, paste.windows, notices,
                                                         clock);
        model = std::make_unique<PanelViewModel>(*store, *coordinator, clock, authentication);
        model->startObserving();
        spinUntil([&] { return model->recentItems().size() == PanelViewModel::recentLimit; });
        model->willShow();
        settle();
    }
    ~Panel()
    {
        model.reset();
        store->drain();
    }

    void settle()
    {
        model->waitForBackgroundWork();
        store->drain();
        QElapsedTimer calm;
        calm.start();
        while (calm.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// Nothing to do: how late the probe fires on this machine anyway.
void BM_IdleBaseline(benchmark::State &state)
{
    double worst = 0;
    for (auto _ : state) {
        StallProbe probe;
        QElapsedTimer elapsed;
        elapsed.start();
        spinUntil([&] { return elapsed.elapsed() >= benchSize(200, 20); });
        worst = std::max(worst, probe.worstMs());
    }
    state.counters["worst_block_ms"] = worst;
}

// One keystroke that completes the query, then the search runs at once (as after the
// typing pause) and the rows are rebuilt from its results.
void BM_KeystrokeToRows(benchmark::State &state, const char *query)
{
    Panel &panel = benchFixture<Panel>();
    const QString typed = QString::fromUtf8(query);
    double worst = 0;
    std::vector<double> cpu;
    int round = 0;
    std::unique_ptr<StallProbe> probe;
    timedIterations(
        state,
        [&] {
            panel.model->setQuery(QString());
            panel.settle();
            panel.model->setQuery(typed.chopped(1));
            panel.model->flushPendingSearch();
            spinUntil([&] { return !panel.model->isSearchPending(); });
            panel.settle();
            // Every other keystroke runs with the probe, whose own wake-ups would count
            // as GUI work in the others.
            probe = (++round % 2) ? std::make_unique<StallProbe>() : nullptr;
        },
        [&] {
            const double before = StallProbe::threadCpuMs();
            panel.model->setQuery(typed);
            panel.model->flushPendingSearch();
            spinUntil([&] { return !panel.model->isSearchPending(); });
            if (probe)
                worst = std::max(worst, probe->worstMs());
            else
                cpu.push_back(StallProbe::threadCpuMs() - before);
        });
    state.counters["worst_block_ms"] = worst;
    state.counters["gui_cpu_median_ms"] = median(cpu);
    state.counters["rows"] = double(panel.model->rows().size());
}

// A clip committed by another connection (as capture does) until the shown panel's list
// has painted it.
void BM_CopyToList(benchmark::State &state)
{
    Panel &panel = benchFixture<Panel>();
    PanelController controller(*panel.model, panel.clock, [] { return PanelPositionChoice::screenCenter; });
    controller.showPanel();
    spinUntil([&] { return controller.panel().isVisible(); });
    panel.settle();
    ClipListView &list = controller.view().list();
    ClipRepository repository(*panel.database);
    qint64 id = 0;
    PaintWatch watch;
    watch.ready = [&] { return list.rows().rowOfClip(id) >= 0; };
    list.viewport()->installEventFilter(&watch);
    double worst = 0;
    double worstEvent = 0;
    std::vector<double> cpu;
    int round = 0;
    std::unique_ptr<StallProbe> probe;
    timedIterations(
        state,
        [&] {
            panel.settle();
            panel.clock.advance(std::chrono::seconds(1));
            id = *repository.insert(panel.corpus.clip(panel.next), panel.clock.now(), false).id;
            ++panel.next;
            watch.painted = false;
            probe = (++round % 2) ? std::make_unique<StallProbe>() : nullptr;
            TimedApplication::worstEventCpuMs = 0;
        },
        [&] {
            const double before = StallProbe::threadCpuMs();
            // The paint runs in the loop pass that sets the flag.
            spinUntil([&] { return watch.painted; });
            worstEvent = std::max(worstEvent, TimedApplication::worstEventCpuMs);
            if (probe)
                worst = std::max(worst, probe->worstMs());
            else
                cpu.push_back(StallProbe::threadCpuMs() - before);
        });
    list.viewport()->removeEventFilter(&watch);
    controller.hidePanel();
    state.counters["worst_block_ms"] = worst;
    state.counters["gui_cpu_median_ms"] = median(cpu);
    state.counters["gui_worst_event_cpu_ms"] = worstEvent;
}

} // namespace

BENCHMARK(BM_IdleBaseline)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToRows, proj_bud, "proj bud")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToRows, the, "the")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToRows, conf, "conf")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToRows, meeting_notes, "meeting notes")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToRows, cjk, "会议")->UseManualTime()->Unit(benchmark::kMillisecond);
// A fixed number of copies, so that the worst of them compares between runs.
BENCHMARK(BM_CopyToList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSize(270, 10));

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.info=false\nqt.qpa.*=false"));
    return runQtBenchmarks<TimedApplication>(argc, argv);
}

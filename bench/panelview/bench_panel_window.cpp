// The panel window over a store of 100,000 clips, 200 of them listed: from showPanel to
// the list's first painted frame (goal under 50 ms), and the time to draw one frame
// while scrolling the whole list a row at a time (goal under 8 ms). Offscreen, so the
// figures are the program's own drawing without a compositor.
#include "BenchSmoke.h"
#include "PaintWatch.h"
#include "QtBenchmarkMain.h"
#include "../storage/ClipCorpus.h"

#include "panel/ClipListView.h"
#include "panel/ClipPanel.h"
#include "panel/ClipRowDelegate.h"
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
#include <QScrollBar>

#include <cstdio>

namespace {

// Sleeps until an event arrives and asks done() again only after handling it, so the condition has
// to come true through this thread's event loop. There is no time limit: a condition that never
// holds hangs the run.
template <typename Done>
void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Panel
{
    // Declared first, so destroyed last: the database inside is closed before the folder is
    // removed.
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
    std::unique_ptr<PanelController> controller;
    ClipCorpus corpus{11};

    Panel()
    {
        database = std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
        // Either count has to reach PanelViewModel::recentLimit, or the wait for recentItems below
        // never ends.
        const int count = benchSize(100'000, 500);
        const double seconds = corpus.fill(*database, ClipRepository(*database), count);
        std::fprintf(stderr, "filled %d clips in %.1f s\n", count, seconds);
        store = std::make_unique<ClipStore>(*database);
        service = std::make_unique<PasteService>(paste.platform(), PasteService::defaultKeyDelay,
                                                 PasteService::ImageLoader());
        coordinator = std::make_unique<PasteCoordinator>(*service, *store, paste.windows, notices,
                                                         clock);
        model = std::make_unique<PanelViewModel>(*store, *coordinator, clock, authentication);
        model->startObserving();
        spinUntil([&] { return model->recentItems().size() == PanelViewModel::recentLimit; });
        // Work still running here would otherwise land inside the first timed show.
        model->waitForBackgroundWork();
        controller = std::make_unique<PanelController>(*model, clock, [] { return PanelPositionChoice::screenCenter; });
    }
    ~Panel()
    {
        // The controller refers to the model and the model to the store, so they go in that order.
        // The drain comes while the database still exists.
        controller.reset();
        model.reset();
        store->drain();
    }

    ClipListView &list() { return controller->view().list(); }
};

void BM_ShowToFirstFrame(benchmark::State &state)
{
    Panel &panel = benchFixture<Panel>();
    PaintWatch watch;
    // A scroll area's rows are painted on its viewport, so the paint events arrive there and not
    // at the list itself.
    panel.list().viewport()->installEventFilter(&watch);
    for (auto _ : state) {
        panel.controller->hidePanel();
        QCoreApplication::processEvents();
        // Cleared after the events have run, so that a paint left over from hiding does not count
        // as the new frame.
        watch.painted = false;
        QElapsedTimer elapsed;
        elapsed.start();
        panel.controller->showPanel();
        spinUntil([&] { return watch.painted; });
        // The paint ran inside the event loop pass that set the flag.
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
    }
    panel.list().viewport()->removeEventFilter(&watch);
    state.counters["rows"] = double(panel.model->rows().size());
}

void BM_ScrollFrame(benchmark::State &state)
{
    Panel &panel = benchFixture<Panel>();
    // Shown here as well, so this benchmark can be run alone through a filter.
    panel.controller->showPanel();
    spinUntil([&] { return panel.controller->panel().isVisible(); });
    QCoreApplication::processEvents();
    ClipListView &list = panel.list();
    QScrollBar *bar = list.verticalScrollBar();
    int frames = 0;
    for (auto _ : state) {
        // From top to bottom a row at a time, each frame drawn before the next step.
        bar->setValue(0);
        // Draws the jump back to the top before the clock starts.
        list.viewport()->repaint();
        int framesThisPass = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        // With a row height of 50 and a maximum of 1,000, the values 0, 50 and so on to 1,000 give
        // 21 frames. A maximum of 0 still gives one.
        for (int value = 0; value <= bar->maximum(); value += ClipRowDelegate::rowHeight) {
            bar->setValue(value);
            // repaint() draws before it returns; update() would only queue a paint, and several
            // steps could merge into one.
            list.viewport()->repaint();
            ++framesThisPass;
        }
        frames = framesThisPass;
        // The mean of a pass, not its slowest frame: 21 frames in 105 ms are reported as 5 ms.
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9 / std::max(1, framesThisPass));
    }
    state.counters["frames_per_pass"] = frames;
}

} // namespace

// Manual time leaves the hiding between shows out of the result.
BENCHMARK(BM_ShowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    // One rule per line: the first silences only info messages, the second every level of the
    // matching categories.
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.info=false\nqt.qpa.*=false"));
    return runQtBenchmarks<QApplication>(argc, argv);
}

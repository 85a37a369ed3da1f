// Opening the settings window on the History page over a store of 100,000 clips and one
// clip of 50 MB: the time to the first painted frame (goal: under 100 ms), and, in the
// same run, the time until the page's figures (read through the clip store) are shown,
// with the GUI thread's longest stall meanwhile. BM_FirstShowStall: the GUI thread's
// worst block (StallProbe) over a new settings window's first show, until its figures
// are in: counter "gui_worst_block_ms"; "gui_worst_event_cpu_ms" is the CPU time of the
// longest single event the GUI thread handled meanwhile. The "ahead_" counters are the
// same over the window's build at idle before that show.

#include "BenchLatency.h"
#include "BenchSmoke.h"
#include "PaintWatch.h"
#include "QtBenchmarkMain.h"
#include "StallProbe.h"
#include "TimedApplication.h"
#include "ClipCorpus.h"
#include "FakeLoginItem.h"

#include "settings/HistoryPage.h"
#include "settings/SettingsRootView.h"
#include "settings/SettingsWindowController.h"
#include "preferences/SettingsStore.h"
#include "update/UpdateController.h"
#include "store/ClipStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Fixture {
    CorpusStore corpus{20261216, benchSize(100'000, 500)};
    const bool bigStored = storeBigClip();
    ClipStore clipStore{*corpus.database};
    QTemporaryDir folder;
    SettingsStore store{std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.conf")),
                                                    QSettings::IniFormat)};
    UpdateController updater;
    FakeLoginItem loginItem;

    // The newest clip: 50 MB of words.
    bool storeBigClip()
    {
        NewClip big;
        big.kind = QStringLiteral("text");
        const qsizetype size = benchSize<qsizetype>(50 * 1024 * 1024, 256 * 1024);
        QString words;
        words.reserve(size);
        for (int i = 0; words.size() < size; ++i)
            words += QStringLiteral("lorem ipsum dolor sit amet %1 ").arg(i);
        big.text = words;
        corpus.repository->insert(big, corpus.clock.now(), false);
        return true;
    }

    SettingsContext context()
    {
        SettingsContext context;
        context.store = &store;
        context.clipStore = &clipStore;
        context.updater = &updater;
        context.loginItem = &loginItem;
        return context;
    }
};

// The first window of a process also loads fonts and the theme; the program has done
// that long before its settings window opens, so one opening is made untimed.
Fixture &fixture()
{
    static Fixture instance;
    static const bool warmedUp = [] {
        SettingsWindowController warmUp(instance.context());
        warmUp.show(SettingsPage::general);
        QCoreApplication::processEvents();
        return true;
    }();
    Q_UNUSED(warmedUp);
    return instance;
}

void waitUntilBuilt(const SettingsWindowController &controller)
{
    while (!controller.isBuilt())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void BM_OpenOnHistory(benchmark::State &state)
{
    Fixture &f = fixture();
    std::vector<double> figures;
    double worstStall = 0;
    std::unique_ptr<SettingsWindowController> controller;
    timedIterations(
        state,
        [&] {
            controller.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            controller = std::make_unique<SettingsWindowController>(f.context());
            controller->navigation().setPage(SettingsPage::history);
            // The program builds the window at idle long before it is opened.
            waitUntilBuilt(*controller);
        },
        [&] {
            PaintWatch probe;
            qApp->installEventFilter(&probe);
            controller->show();
            while (!probe.painted)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            qApp->removeEventFilter(&probe);
        });

    // The figures of one more opening, measured on their own: they arrive later, from
    // a worker, while the GUI thread keeps running.
    controller.reset();
    controller = std::make_unique<SettingsWindowController>(f.context());
    controller->navigation().setPage(SettingsPage::history);
    QElapsedTimer clock;
    clock.start();
    controller->show();
    auto *page = controller->window()->findChild<HistoryPage *>();
    bool shown = false;
    QObject::connect(page, &HistoryPage::figuresShown, page, [&] { shown = true; });
    qint64 last = clock.elapsed();
    while (!shown) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.elapsed();
        worstStall = std::max(worstStall, double(now - last));
        last = now;
    }
    figures.push_back(double(clock.elapsed()));
    state.counters["figures_ms"] = figures.back();
    state.counters["gui_stall_ms"] = worstStall;
    state.counters["clips"] = double(f.corpus.clipCount);
}
BENCHMARK(BM_OpenOnHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSize(20, 2));

void BM_FirstShowStall(benchmark::State &state)
{
    Fixture &f = fixture();
    double worst = 0;
    double worstEvent = 0;
    double worstAhead = 0;
    double worstAheadEvent = 0;
    for (auto _ : state) {
        auto controller = std::make_unique<SettingsWindowController>(f.context());
        controller->navigation().setPage(SettingsPage::history);
        double cpuMs = 0;
        // The build ahead, at idle after the controller is made.
        TimedApplication::worstEventCpuMs = 0;
        const double ahead = StallProbe::around([] {}, [&] { return controller->isBuilt(); }, cpuMs);
        worstAhead = std::max(worstAhead, ahead);
        worstAheadEvent = std::max(worstAheadEvent, TimedApplication::worstEventCpuMs);

        // The probe runs a calm stretch before the show, so the show is one measured block.
        bool shown = false;
        TimedApplication::worstEventCpuMs = 0;
        const double block = StallProbe::around(
            [&] {
                // From the event loop, as a key press or a menu's action would.
                QTimer::singleShot(0, [&] {
                    controller->show();
                    auto *page = controller->window()->findChild<HistoryPage *>();
                    QObject::connect(page, &HistoryPage::figuresShown, page, [&] { shown = true; });
                });
            },
            [&] { return shown; }, cpuMs);
        state.SetIterationTime(block / 1000);
        worst = std::max(worst, block);
        worstEvent = std::max(worstEvent, TimedApplication::worstEventCpuMs);
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["gui_worst_block_ms"] = worst;
    state.counters["gui_worst_event_cpu_ms"] = worstEvent;
    state.counters["ahead_worst_block_ms"] = worstAhead;
    state.counters["ahead_worst_event_cpu_ms"] = worstAheadEvent;
}
BENCHMARK(BM_FirstShowStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSize(10, 2));

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks<TimedApplication>(argc, argv);
}

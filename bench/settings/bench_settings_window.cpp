// Opening the settings window on the History page over a store of 100,000 clips: the
// time to the first painted frame (goal: under 100 ms), and, in the same run, the time
// until the page's figures (read on a worker) are shown, with the GUI thread's longest
// stall meanwhile.

#include "BenchLatency.h"
#include "BenchSmoke.h"
#include "ClipCorpus.h"
#include "FakeLoginItem.h"

#include "settings/HistoryPage.h"
#include "settings/SettingsRootView.h"
#include "settings/SettingsWindowController.h"
#include "shell/SettingsStore.h"
#include "shell/UpdateController.h"
#include "storage/ClipStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Notes when a widget has been painted.
class PaintProbe final : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct Fixture {
    CorpusStore corpus{20261216, benchSize(100'000, 500)};
    ClipStore clipStore{*corpus.database};
    QTemporaryDir folder;
    SettingsStore store{std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.conf")),
                                                    QSettings::IniFormat)};
    UpdateController updater;
    FakeLoginItem loginItem;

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
        },
        [&] {
            PaintProbe probe;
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

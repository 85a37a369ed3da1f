// A copy on its way to the open panel: from the change the capture service sees to the
// shown list painted with the new clip as its first row, over a history of 30,000 clips
// (one in forty a text of 100 KB), through the real capture service, store, panel model
// and window. Measured on a quiet machine and with every core kept busy by spinning
// threads of the benchmark's own (one per core, then two), as on a loaded desktop.
// Reports the median and 90th percentile (median_ms, p90_ms) and, of the same copies,
// the part from the committed clip to the painted row (stored_to_row_median_ms). The
// goal is a median under 300 ms with every core busy.
#include "BenchLatency.h"
#include "BenchSmoke.h"
#include "PaintWatch.h"
#include "QtBenchmarkMain.h"
#include "../storage/ClipCorpus.h"

#include "capture/ClipCaptureService.h"
#include "guard/GuardSettings.h"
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
#include "FakePasteboardAccess.h"
#include "FakePastePlatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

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

// Threads that keep every core busy until destroyed.
class BusyCores
{
public:
    explicit BusyCores(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                volatile quint64 sink = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    for (int n = 0; n < 10'000; ++n)
                        sink = sink * 6364136223846793005ULL + 1442695040888963407ULL;
            });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// When the capture service logged a stored clip.
std::atomic<qint64> storedAtNs{0};
QElapsedTimer sinceStart;
QtMessageHandler previousHandler = nullptr;

void noteStored(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(u"stored kind=")) {
        storedAtNs = sinceStart.nsecsElapsed();
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// A text of about `chars` characters.
QString longText(int chars, int n)
{
    QString text = QStringLiteral("report %1\n").arg(n);
    while (text.size() < chars)
        text += QStringLiteral("the quarterly figures, line by line, as the meeting asked for them. ");
    return text.left(chars);
}

struct Program
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x5a')};
    FakeClock clock{QDateTime(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc())};
    std::unique_ptr<ClipDatabase> database;
    std::unique_ptr<ClipStore> store;
    std::shared_ptr<FakePasteboardAccess> access = std::make_shared<FakePasteboardAccess>();
    std::unique_ptr<ClipCaptureService> capture;
    FakePastePlatform paste;
    std::unique_ptr<PasteService> service;
    FakeNotices notices;
    std::unique_ptr<PasteCoordinator> coordinator;
    FakeDeviceOwnerAuthentication authentication;
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PanelController> controller;
    ClipCorpus corpus{11};
    int next = 0;

    Program()
    {
        database = std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
        const int count = benchSize(30'000, 1'000);
        QElapsedTimer filling;
        filling.start();
        const ClipRepository repository(*database);
        database->pool().write([&](Connection &db) {
            for (int i = 0; i < count; ++i) {
                NewClip clip = corpus.clip(i);
                if (i % 40 == 0)
                    clip.text = longText(100'000, i);
                repository.insert(db, clip, ClipCorpus::timeOf(i), true);
            }
        });
        database->checkpoint();
        next = count;
        std::fprintf(stderr, "filled %d clips in %.1f s\n", count, filling.elapsed() / 1000.0);

        store = std::make_unique<ClipStore>(*database);
        capture = std::make_unique<ClipCaptureService>(
            *store, GuardSettings::defaults(), access, 500ms, 5000ms,
            [] { return std::optional(QStringLiteral("org.gnome.TextEditor")); }, clock);
        capture->start();
        service = std::make_unique<PasteService>(paste.platform(), PasteService::defaultKeyDelay,
                                                 PasteService::ImageLoader());
        coordinator = std::make_unique<PasteCoordinator>(*service, *store, paste.windows, notices, clock);
        model = std::make_unique<PanelViewModel>(*store, *coordinator, clock, authentication);
        model->startObserving();
        spinUntil([&] { return model->recentItems().size() == PanelViewModel::recentLimit; });
        controller = std::make_unique<PanelController>(*model, clock,
                                                       [] { return PanelPositionChoice::screenCenter; });
        controller->showPanel();
        spinUntil([&] { return controller->panel().isVisible(); });
        settle();
    }
    ~Program()
    {
        controller->hidePanel();
        controller.reset();
        model.reset();
        capture.reset();
        store->drain();
    }

    void settle()
    {
        spinUntil([&] { return capture->isIdle(); });
        model->waitForBackgroundWork();
        store->drain();
        QElapsedTimer calm;
        calm.start();
        while (calm.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// `busyThreads` per core spin meanwhile.
void BM_CopyToRow(benchmark::State &state)
{
    Program &program = benchFixture<Program>();
    ClipListView &list = program.controller->view().list();
    // Clip ids grow: the new clip is listed first with an id above every other.
    qint64 newest = 0;
    PaintWatch watch;
    watch.ready = [&] {
        const QList<ClipItem> &items = program.model->items();
        return !items.isEmpty() && items.first().id > newest;
    };
    list.viewport()->installEventFilter(&watch);
    const int busy = int(state.range(0)) * int(std::thread::hardware_concurrency());
    std::unique_ptr<BusyCores> cores;
    std::vector<double> storedToRow;
    qint64 copiedAtNs = 0;
    timedIterations(
        state,
        [&] {
            cores.reset();
            program.settle();
            program.clock.advance(1s);
            newest = program.model->items().first().id;
            program.access->copyText(program.corpus.clipText(program.next++));
            watch.painted = false;
            storedAtNs = 0;
            if (busy > 0)
                cores = std::make_unique<BusyCores>(busy);
        },
        [&] {
            copiedAtNs = sinceStart.nsecsElapsed();
            program.capture->monitor().poll();
            // The paint runs in the loop pass that sets the flag.
            spinUntil([&] { return watch.painted; });
            const qint64 stored = storedAtNs.load();
            if (stored > copiedAtNs)
                storedToRow.push_back(double(sinceStart.nsecsElapsed() - stored) / 1e6);
        });
    cores.reset();
    list.viewport()->removeEventFilter(&watch);
    state.counters["stored_to_row_median_ms"] = median(storedToRow);
    state.counters["busy_threads"] = busy;
}

} // namespace

// A fixed number of copies, so that runs compare.
BENCHMARK(BM_CopyToRow)->ArgName("busy_per_core")->Arg(0)->Arg(1)->Arg(2)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(benchSize(40, 3));

int main(int argc, char **argv)
{
    sinceStart.start();
    // The capture service's line for a stored clip marks the commit.
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.info=false\nqt.qpa.*=false\n"
                                                    "app.quorvane.Quorvane.Kit.capture-service.info=true\n"
                                                    "app.quorvane.Quorvane.Kit.capture-service.debug=true"));
    previousHandler = qInstallMessageHandler(noteStored);
    return runQtBenchmarks<QApplication>(argc, argv);
}

// Opening the recent-clips menu over a store of 100,000 clips whose 20 newest rows hold
// 5 images and one clip of 50 MB: the rows (fitting, icons, thumbnails), layout and the
// first paint. The menu lists what the store's observation last delivered, so the
// opening reads nothing. Cold: five new screenshots since the last opening, whose
// thumbnails are still on their way (placeholders); warm: they come from the cache.
// Stall rows: the GUI thread's worst block (StallProbe) over a tray click (the menu
// built, shown and painted, and what lands after it) and over a hover on the 50 MB clip
// (its card read, made and shown): counter "gui_worst_block_ms". On a busy machine that
// also counts time the thread waited for a core; "gui_worst_event_cpu_ms" is the CPU
// time of the longest single event the GUI thread handled meanwhile, its own work alone.
#include "BenchLatency.h"
#include "StallProbe.h"
#include "TimedApplication.h"
#include "BenchSmoke.h"
#include "ClipCorpus.h"
#include "QtBenchmarkMain.h"

#include "CaptureServiceFixture.h"
#include "FakeLoginItem.h"
#include "FakeNotices.h"
#include "FakePastePlatform.h"

#include "paste/PasteCoordinator.h"
#include "store/ClipStore.h"
#include "statusmenu/HoverPreviewController.h"
#include "statusmenu/MenuThumbnails.h"
#include "statusmenu/RecentMenuBuilder.h"
#include "statusmenu/StatusMenuController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPixmap>
#include <QSignalSpy>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {


struct MenuStore
{
    CaptureServiceFixture capture;
    FakePastePlatform fakes;
    PasteService service{fakes.platform(), PasteService::defaultKeyDelay, PasteService::ImageLoader()};
    FakeNotices notices;
    ClipStore clipStore{*capture.database};
    PasteCoordinator coordinator{service, clipStore, fakes.windows, notices, capture.clock};
    FakeLoginItem login;
    ClipCorpus corpus{20241216};
    qint64 next = 0; // the number, and the time, of the next clip
    qint64 bigClip = 0;

    MenuStore()
    {
        ClipRepository repository(*capture.database);
        const int count = benchSize(100'000, 300);
        const double seconds = corpus.fill(*capture.database, repository, count);
        // 20 rows: 5 pinned texts, then the 15 newest, of which 5 are screenshots of
        // 1920 × 1080.
        for (int i = 0; i < 20; ++i) {
            NewClip clip = corpus.clip(count + i);
            if (i >= 5 && i % 3 == 0) {
                QImage image(1920, 1080, QImage::Format_RGB32);
                image.fill(QColor::fromHsv(40 * i, 160, 200));
                clip = NewClip();
                clip.kind = QStringLiteral("image");
                clip.imagePath = capture.database->imageStore().save(encodeImage(image, "PNG"));
                clip.tags = QStringLiteral("1920×1080");
                clip.sourceBundle = QStringLiteral("org.gnome.Screenshot");
            }
            const ClipRecord record = repository.insert(clip, ClipCorpus::timeOf(count + i), false);
            if (i < 5)
                repository.setPinned(*record.id, true);
        }
        // The newest clip: 50 MB of words.
        NewClip big;
        big.kind = QStringLiteral("text");
        const qsizetype bigSize = benchSize<qsizetype>(50 * 1024 * 1024, 256 * 1024);
        QString words;
        words.reserve(bigSize);
        for (int i = 0; words.size() < bigSize; ++i)
            words += QStringLiteral("lorem ipsum dolor sit amet %1 ").arg(i);
        big.text = words;
        QElapsedTimer bigTime;
        bigTime.start();
        bigClip = *repository.insert(big, ClipCorpus::timeOf(count + 20), false).id;
        std::fprintf(stderr, "stored a clip of %lld MB in %.1f s\n", static_cast<long long>(bigSize >> 20),
                     double(bigTime.elapsed()) / 1000);
        next = count + 21;
        std::fprintf(stderr, "built %lld clips in %.1f s\n", static_cast<long long>(repository.count()), seconds);
    }

    // Five new screenshots, newest of all: none of their thumbnails is cached.
    void addScreenshots()
    {
        ClipRepository repository(*capture.database);
        for (int i = 0; i < 5; ++i) {
            QImage image(1920, 1080, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((37 * next) % 360, 160, 200));
            NewClip clip;
            clip.kind = QStringLiteral("image");
            clip.imagePath = capture.database->imageStore().save(encodeImage(image, "PNG"));
            clip.tags = QStringLiteral("1920×1080");
            clip.sourceBundle = QStringLiteral("org.gnome.Screenshot");
            repository.insert(clip, ClipCorpus::timeOf(next++), false);
        }
    }

    std::unique_ptr<StatusMenuController> makeController()
    {
        auto controller = std::make_unique<StatusMenuController>(StatusMenuController::Dependencies{
            clipStore, *capture.service, coordinator, login, notices, capture.clock, [] {}, [] {}, [] {},
            [] { return false; }, {}});
        waitForRows(*controller);
        return controller;
    }

    // Until the builder holds the list the store last committed.
    static void waitForRows(StatusMenuController &controller)
    {
        QSignalSpy prepared(&controller.recentBuilder(), &RecentMenuBuilder::rowsPrepared);
        prepared.wait(60000);
    }
};

MenuStore &store()
{
    return benchFixture<MenuStore>();
}

// Builds the menu and lays it out and paints it once, as opening it does.
void open(StatusMenuController &controller)
{
    controller.buildRecentMenu();
    RecentClipsMenu *menu = controller.recentMenu();
    menu->adjustSize();
    const QPixmap painted = menu->grab();
    benchmark::DoNotOptimize(painted.cacheKey());
}

void report(benchmark::State &state, StatusMenuController &controller)
{
    state.counters["rows"] = double(controller.recentMenu()->rowActions().size());
    state.counters["thumbnails"] = double(controller.thumbnails().count());
}

void BM_OpenRecentMenuCold(benchmark::State &state)
{
    MenuStore &s = store();
    std::unique_ptr<StatusMenuController> controller = s.makeController();
    open(*controller);
    timedIterations(
        state,
        [&] {
            // The last opening's late thumbnails land first, as between real openings.
            controller->thumbnails().waitForLoads();
            QCoreApplication::processEvents();
            s.addScreenshots();
            MenuStore::waitForRows(*controller);
        },
        [&] { open(*controller); });
    report(state, *controller);
}
BENCHMARK(BM_OpenRecentMenuCold)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_OpenRecentMenuWarm(benchmark::State &state)
{
    MenuStore &s = store();
    std::unique_ptr<StatusMenuController> controller = s.makeController();
    open(*controller);
    // Between openings the event loop runs: thumbnails that came late land in the cache.
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    while (controller->thumbnails().count() < 5 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    timedIterations(state, [&] { open(*controller); });
    report(state, *controller);
}
BENCHMARK(BM_OpenRecentMenuWarm)->Unit(benchmark::kMillisecond)->UseManualTime();

// Runs `action` from the event loop and keeps the loop running until `done()` and a
// little after, for what lands late; answers the GUI thread's worst block meanwhile.
double worstBlock(const std::function<void()> &action, const std::function<bool()> &done)
{
    StallProbe probe;
    TimedApplication::worstEventCpuMs = 0;
    QTimer::singleShot(0, action);
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const QDeadlineTimer after(std::chrono::milliseconds(100));
    while (!after.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return probe.worstMs();
}

// A tray click: the menu is built, popped up and painted.
void BM_TrayClickStall(benchmark::State &state)
{
    MenuStore &s = store();
    std::unique_ptr<StatusMenuController> controller = s.makeController();
    RecentClipsMenu *menu = controller->recentMenu();
    // The first popup of a process makes the menu's window; the program has long made
    // it by the time the user clicks again.
    controller->buildRecentMenu();
    menu->popup(QPoint(40, 40));
    QCoreApplication::processEvents();
    menu->hide();
    double worst = 0;
    double worstEvent = 0;
    for (auto _ : state) {
        const double block = worstBlock(
            [&] {
                controller->buildRecentMenu();
                menu->popup(QPoint(40, 40));
            },
            [&] { return menu->isVisible(); });
        state.SetIterationTime(block / 1000);
        worst = std::max(worst, block);
        worstEvent = std::max(worstEvent, TimedApplication::worstEventCpuMs);
        menu->hide();
        QCoreApplication::processEvents();
    }
    state.counters["gui_worst_block_ms"] = worst;
    state.counters["gui_worst_event_cpu_ms"] = worstEvent;
    state.counters["rows"] = double(menu->rowActions().size());
}
BENCHMARK(BM_TrayClickStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchSize(10, 2));

// A hover on the 50 MB clip's row of the open menu: after the pause its card is read,
// made on a worker and shown.
void BM_HoverStall(benchmark::State &state)
{
    MenuStore &s = store();
    std::unique_ptr<StatusMenuController> controller = s.makeController();
    RecentClipsMenu *menu = controller->recentMenu();
    controller->buildRecentMenu();
    menu->popup(QPoint(40, 40));
    // A card shows after the pointer rests 400 ms on a row, time the fake clock skips:
    // the opened menu's own late work (its thumbnails) lands first, as it would.
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    while (controller->thumbnails().count() < 5 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    HoverPreviewController &preview = controller->preview();
    double worst = 0;
    double worstEvent = 0;
    for (auto _ : state) {
        bool shown = false;
        const QMetaObject::Connection connection =
            QObject::connect(&preview, &HoverPreviewController::cardShown, [&] { shown = true; });
        const double block = worstBlock(
            [&] {
                preview.schedulePreview(s.bigClip, 100);
                s.capture.clock.advance(HoverPreviewController::delay);
            },
            [&] { return shown; });
        QObject::disconnect(connection);
        state.SetIterationTime(block / 1000);
        worst = std::max(worst, block);
        worstEvent = std::max(worstEvent, TimedApplication::worstEventCpuMs);
        preview.schedulePreview(std::nullopt, std::nullopt);
    }
    menu->hide();
    state.counters["gui_worst_block_ms"] = worst;
    state.counters["gui_worst_event_cpu_ms"] = worstEvent;
}
BENCHMARK(BM_HoverStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchSize(10, 2));

// One thumbnail: decrypt, decode and render a 1920 × 1080 screenshot.
void BM_MakeThumbnail(benchmark::State &state)
{
    MenuStore &s = store();
    QString path;
    for (const ClipRecord &record : ClipRepository(*s.capture.database).recentClips(20, 0))
        if (record.imagePath)
            path = *record.imagePath;
    const EncryptedImageStore images = s.capture.database->imageStore();
    timedIterations(state, [&] {
        benchmark::DoNotOptimize(MenuThumbnails::makeThumbnail(images.load(path), 14).has_value());
    });
}
BENCHMARK(BM_MakeThumbnail)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.menu.info=false"));
    return runQtBenchmarks<TimedApplication>(argc, argv);
}

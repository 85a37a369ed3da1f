// Opening the recent-clips menu over a store of 100,000 clips whose 20 newest rows hold
// 5 images: the store read, the rows (fitting, icons, thumbnails), layout and the first
// paint. Cold: five new screenshots since the last opening, so their thumbnails are
// decrypted and decoded as the menu opens; warm: they come from the cache.
#include "BenchLatency.h"
#include "BenchSmoke.h"
#include "ClipCorpus.h"
#include "QtBenchmarkMain.h"

#include "CaptureServiceFixture.h"
#include "FakeLoginItem.h"
#include "FakeNotices.h"
#include "FakePastePlatform.h"

#include "paste/PasteCoordinator.h"
#include "storage/ClipStore.h"
#include "statusmenu/MenuThumbnails.h"
#include "statusmenu/StatusMenuController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QPixmap>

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
        next = count + 20;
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
        return std::make_unique<StatusMenuController>(StatusMenuController::Dependencies{
            clipStore, *capture.service, coordinator, login, notices, capture.clock, [] {}, [] {}, [] {},
            [] { return false; }, {}});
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
        benchmark::DoNotOptimize(MenuThumbnails::makeThumbnail(images, path, 14).has_value());
    });
}
BENCHMARK(BM_MakeThumbnail)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.menu.info=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    while (!benchTeardowns().empty()) {
        benchTeardowns().back()();
        benchTeardowns().pop_back();
    }
    return 0;
}

// How long the GUI thread is kept from its event loop (a probe timer that asks to fire
// every millisecond, worst_block_ms) by four paths that read or decode a lot:
// - a paste of a 20 MiB image sealed in a store of 100,000 clips with a 50 MB clip in it
//   (the picture decrypted and checked on a worker; the fake paste platform's waits are
//   moved on by the benchmark);
// - the walkthrough's clipboard poll while the owner of the clipboard takes 1.5 s to
//   answer;
// - the panel's first look at the names of the applications its rows came from, over a
//   folder of several thousand desktop entries;
// - a window whose class no entry of that folder names coming to the front, once an
//   application was installed.
// Each row also runs the same work as it was done before, on the GUI thread itself
// (sync_worst_block_ms), for comparison, and reports the GUI thread's own CPU time
// meanwhile (gui_cpu_ms): on a busy machine a block is also time spent waiting for a
// processor, as the idle baseline shows. The goal is no block over 4 ms.
#include "BenchSmoke.h"
#include "StallProbe.h"
#include "../storage/ClipCorpus.h"

#include "onboarding/OnboardingModel.h"
#include "paste/PasteService.h"
#include "linux/DesktopApplicationCatalog.h"
#include "linux/DesktopEntryFile.h"
#include "linux/DesktopEntryIndex.h"
#include "display/SourceAppLookup.h"
#include "storage/ClipRepository.h"

#include "FakeAccessibilityTrust.h"
#include "FakeClipboard.h"
#include "FakePastePlatform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The GUI thread's own CPU time during the last measurement: what it did itself, beside
// how long it waited for a processor on a busy machine.
double lastGuiCpuMs = 0;

template <typename Trigger, typename Done>
double worstBlock(Trigger trigger, Done done)
{
    return StallProbe::around(trigger, done, lastGuiCpuMs);
}

void report(benchmark::State &state, double async, double sync)
{
    state.counters["gui_cpu_ms"] = lastGuiCpuMs;
    state.counters["worst_block_ms"] = async;
    state.counters["sync_worst_block_ms"] = sync;
    state.counters["goal_ms"] = 4;
}

// 100,000 clips, a 50 MB one among them, and a 20 MiB picture sealed beside them.
struct FullStore
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x5a')};
    FakeClock clock{QDateTime(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc())};
    std::unique_ptr<ClipDatabase> database;
    ClipRecord image;

    FullStore()
    {
        database = std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
        ClipCorpus corpus(11);
        const int count = benchSize(100'000, 300);
        const double seconds = corpus.fill(*database, ClipRepository(*database), count);
        std::fprintf(stderr, "filled %d clips in %.1f s\n", count, seconds);
        const ClipRepository repository(*database);
        NewClip large;
        large.kind = QStringLiteral("text");
        large.text = QString(benchSize<qsizetype>(50 * 1024 * 1024, 64 * 1024), u'q');
        repository.insert(large, clock.now(), true);

        // Noise does not compress: the PNG is about as large as its pixels, just under
        // the store's 20 MiB limit for an image.
        const int side = benchSize(2560, 64);
        QImage picture(side, side, QImage::Format_RGB32);
        QRandomGenerator random(3);
        for (int y = 0; y < picture.height(); ++y)
            random.fillRange(reinterpret_cast<quint32 *>(picture.scanLine(y)), picture.width());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "png", 0);
        std::fprintf(stderr, "picture of %.1f MiB\n", png.size() / 1048576.0);
        NewClip clip;
        clip.kind = QStringLiteral("image");
        clip.text = QStringLiteral("Image %1\u00D7%2").arg(picture.width()).arg(picture.height());
        clip.imagePath = database->imageStore().save(png);
        image = repository.insert(clip, clock.now(), true);
    }
};

void BM_ImagePaste20MiB(benchmark::State &state)
{
    FullStore store;
    FakePastePlatform fakes;
    const PasteTarget target{0x2a00007, QStringLiteral("org.example.Editor")};
    fakes.windows.existing = {target.window};
    fakes.windows.activeWindow = target.window;
    PasteService service(fakes.platform(), PasteService::defaultKeyDelay,
                         PasteService::storeImageLoader(
                             [images = store.database->imageStore()](const QString &path) { return images.load(path); }));
    double async = 0;
    double sync = 0;
    double asyncCpu = 0;
    for (auto _ : state) {
        std::optional<PasteOutcome> outcome;
        async = std::max(async, worstBlock(
                                    [&] {
                                        service.paste(store.image, false, target, {},
                                                      [&](PasteOutcome o) { outcome = o; });
                                    },
                                    [&] {
                                        fakes.finishPastes();
                                        return outcome.has_value();
                                    }));
        if (outcome != PasteOutcome::pasted)
            state.SkipWithError("the paste did not go through");
        asyncCpu = std::max(asyncCpu, lastGuiCpuMs);
        // As before: the picture read, decrypted and made PNG inside the call.
        sync = std::max(sync, worstBlock([&] { (void)service.itemFor(store.image, false); }, [] { return true; }));
        fakes.pasteboard.writes.clear();
    }
    lastGuiCpuMs = asyncCpu;
    report(state, async, sync);
}

void BM_WalkthroughPollSlowOwner(benchmark::State &state)
{
    FakeClock clock;
    FakeClipboard clipboard;
    FakeAccessibilityTrust trust;
    const auto answerAfter = benchSize(1500ms, 30ms);
    clipboard.access->beforeRead = [answerAfter](const QString &read) {
        if (read == u"types")
            std::this_thread::sleep_for(answerAfter);
    };
    double async = 0;
    double sync = 0;
    double asyncCpu = 0;
    for (auto _ : state) {
        OnboardingModel model(OnboardingModel::Step::demo, {clipboard.access, clipboard, trust, clock});
        clipboard.copyText(QStringLiteral("someone's copy"));
        async = std::max(async, worstBlock([&] { clock.advance(400ms); },
                                           [&] { return !model.isReadingClipboard(); }));
        asyncCpu = std::max(asyncCpu, lastGuiCpuMs);
        // As before: the same two reads inside the poll.
        sync = std::max(sync, worstBlock(
                                  [&] {
                                      clipboard.access->types();
                                      clipboard.access->string();
                                  },
                                  [] { return true; }));
    }
    lastGuiCpuMs = asyncCpu;
    report(state, async, sync);
}

// Installed applications, as many as a desktop with Flatpak and Snap may list.
struct DesktopEntries
{
    QTemporaryDir folder;
    QStringList identifiers;

    DesktopEntries()
    {
        const int count = benchSize(4000, 100);
        const QString apps = folder.filePath(QStringLiteral("applications"));
        QDir().mkpath(apps);
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("org.example.App%1").arg(i);
            QFile file(apps + u'/' + id + QStringLiteral(".desktop"));
            file.open(QIODevice::WriteOnly);
            QByteArray text = "[Desktop Entry]\nType=Application\nName=App " + QByteArray::number(i)
                              + "\nIcon=app" + QByteArray::number(i) + "\nStartupWMClass=App" + QByteArray::number(i)
                              + "\nExec=app --new-window %U\n";
            for (const char *lang : {"de", "fr", "es", "it", "ja", "zh_CN", "pt_BR", "ru"})
                text += "Name[" + QByteArray(lang) + "]=App " + QByteArray::number(i) + " " + lang + "\n";
            file.write(text);
            if (i % (count / 20) == 0)
                identifiers.append(id);
        }
    }
    QStringList dirs() const { return {folder.filePath(QStringLiteral("applications"))}; }
};

void BM_FirstLookAtApplicationNames(benchmark::State &state)
{
    DesktopEntries entries;
    double async = 0;
    double sync = 0;
    double asyncCpu = 0;
    for (auto _ : state) {
        SourceAppLookup lookup(std::make_unique<DesktopApplicationCatalog>(entries.dirs(), QStringLiteral("de_DE")));
        bool answered = false;
        QObject::connect(&lookup, &SourceAppLookup::applicationsChanged, [&] { answered = true; });
        async = std::max(async, worstBlock(
                                    [&] {
                                        for (const QString &id : std::as_const(entries.identifiers))
                                            lookup.name(id);
                                    },
                                    [&] { return answered; }));
        asyncCpu = std::max(asyncCpu, lastGuiCpuMs);
        if (lookup.name(entries.identifiers.constFirst()) == entries.identifiers.constFirst())
            state.SkipWithError("the names did not arrive");
        // As before: the catalog read on the GUI thread at the first look.
        DesktopApplicationCatalog catalog(entries.dirs(), QStringLiteral("de_DE"));
        sync = std::max(sync, worstBlock(
                                  [&] {
                                      for (const QString &id : std::as_const(entries.identifiers))
                                          catalog.entry(id);
                                  },
                                  [] { return true; }));
    }
    lastGuiCpuMs = asyncCpu;
    report(state, async, sync);
}

// The active window changed to one whose class no desktop entry names (as the paste
// targets look it up at every change): the miss answers from what was read, and the
// folders are read again beside the GUI thread until the new entry is found.
void BM_WindowClassMiss(benchmark::State &state)
{
    DesktopEntries entries;
    double async = 0;
    double sync = 0;
    double asyncCpu = 0;
    int round = 0;
    for (auto _ : state) {
        const DesktopEntryIndex index(entries.dirs(), std::chrono::milliseconds(0));
        index.idForWindowClass(QString(), QStringLiteral("Nothing")); // the first reading is done
        const QString windowClass = QStringLiteral("Installed%1").arg(round++);
        QFile file(entries.dirs().constFirst() + u'/' + windowClass + QStringLiteral(".desktop"));
        file.open(QIODevice::WriteOnly);
        file.write("[Desktop Entry]\nType=Application\nName=New\nStartupWMClass=" + windowClass.toUtf8() + "\n");
        file.close();
        async = std::max(async, worstBlock([&] { index.idForWindowClass(QString(), windowClass); },
                                           [&] { return index.idForWindowClass(QString(), windowClass).has_value(); }));
        asyncCpu = std::max(asyncCpu, lastGuiCpuMs);
        // As before: the folders read on the GUI thread at the miss.
        sync = std::max(sync, worstBlock(
                                  [&] {
                                      DesktopEntryIndex::forEachEntry(entries.dirs(), [](const QString &, const QString &path) {
                                          DesktopEntryFile(path).string(QStringLiteral("StartupWMClass"));
                                      });
                                  },
                                  [] { return true; }));
    }
    lastGuiCpuMs = asyncCpu;
    report(state, async, sync);
}

// Nothing to do: how late the probe fires on this machine anyway.
void BM_IdleBaseline(benchmark::State &state)
{
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        worst = std::max(worst, worstBlock([&] { elapsed.start(); },
                                           [&] { return elapsed.elapsed() >= benchSize(1000, 20); }));
    }
    state.counters["worst_block_ms"] = worst;
    state.counters["gui_cpu_ms"] = lastGuiCpuMs;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.info=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (auto [name, function] : {std::pair{"stall/idle_baseline", &BM_IdleBaseline},
                                  std::pair{"stall/paste_image_20MiB", &BM_ImagePaste20MiB},
                                  std::pair{"stall/walkthrough_poll_slow_owner", &BM_WalkthroughPollSlowOwner},
                                  std::pair{"stall/first_look_at_app_names", &BM_FirstLookAtApplicationNames},
                                  std::pair{"stall/window_class_miss", &BM_WindowClassMiss}})
        benchmark::RegisterBenchmark(name, function)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

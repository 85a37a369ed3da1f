// Resident memory of the panel shown over a store that holds a 50 MB text among its
// clips, not selected: before the copy (before_MB), the highest while it is stored and
// listed (peak_MB, which counts this program's own copy of the text), and once it is
// listed and everything has settled (steady_MB, goal under 100 MB). The store's own
// insert stands in for capture's. Also the worst time the GUI thread was blocked while
// the panel took in the large copy (worst_block_ms, goal under 4 ms). Fails when a
// paste of the large clip does not give back every character.
//
// Resident memory is the whole program's: for exact figures run one row per process
// (--benchmark_filter).
#include "BenchSmoke.h"
#include "ProcessMemory.h"
#include "QtBenchmarkMain.h"
#include "StallProbe.h"
#include "../storage/ClipCorpus.h"

#include "panel/ClipPanel.h"
#include "panel/PanelController.h"
#include "panel/PanelViewModel.h"
#include "paste/PasteCoordinator.h"
#include "store/ClipStore.h"

#include "FakeDeviceOwnerAuthentication.h"
#include "FakeNotices.h"
#include "FakePastePlatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <malloc.h>

#include <benchmark/benchmark.h>

namespace {

template <typename Done>
void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

enum class TextKind { prose, distinctWords };

// Prose from a small vocabulary (as most long texts), or numbered words (a log or a data
// dump: millions of different words for the full-text index), with a last word to find
// it by.
QString largeText(TextKind kind, qsizetype chars)
{
    static const QStringList words = QStringLiteral(
        "the quick brown fox jumps over lazy dog meeting notes tomorrow morning project budget review please "
        "send report before friday afternoon customer feedback release schedule draft version invoice address")
                                         .split(u' ');
    const QString ending = QStringLiteral(" zanzibar quokka");
    QString text;
    text.reserve(chars);
    QRandomGenerator random(5);
    for (qint64 n = 0; text.size() + 24 < chars - ending.size(); ++n) {
        if (kind == TextKind::prose)
            text += words.at(random.bounded(words.size())) + (n % 12 == 11 ? u'\n' : u' ');
        else
            text += QStringLiteral("word%1 ").arg(n);
    }
    text += QString(chars - ending.size() - text.size(), u'x');
    return text + ending;
}

struct Panel
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x41')};
    FakePastePlatform paste;
    FakeClock &clock = paste.clock;
    std::unique_ptr<ClipDatabase> database;
    std::unique_ptr<ClipStore> store;
    std::unique_ptr<PasteService> service;
    FakeNotices notices;
    std::unique_ptr<PasteCoordinator> coordinator;
    FakeDeviceOwnerAuthentication authentication;
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PanelController> controller;
    ClipCorpus corpus{13};

    Panel()
    {
        database = std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
        corpus.fill(*database, ClipRepository(*database), benchSize(2'000, 300));
        store = std::make_unique<ClipStore>(*database);
        service = std::make_unique<PasteService>(paste.platform(), PasteService::defaultKeyDelay,
                                                 PasteService::ImageLoader());
        coordinator = std::make_unique<PasteCoordinator>(*service, *store, paste.windows, notices, clock);
        model = std::make_unique<PanelViewModel>(*store, *coordinator, clock, authentication);
        model->startObserving();
        controller = std::make_unique<PanelController>(*model, clock, [] { return PanelPositionChoice::screenCenter; });
        spinUntil([&] { return model->recentItems().size() == PanelViewModel::recentLimit; });
        controller->showPanel();
        spinUntil([&] { return model->items().size() == PanelViewModel::recentLimit; });
        settle();
    }
    ~Panel()
    {
        controller.reset();
        model.reset();
        store->drain();
    }

    void settle()
    {
        model->waitForBackgroundWork();
        store->drain();
        QElapsedTimer calm;
        calm.start();
        while (calm.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        model->waitForBackgroundWork();
    }

    qint64 insert(const QString &text)
    {
        clock.advance(std::chrono::seconds(1));
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = text;
        clip.sourceBundle = QStringLiteral("org.gnome.TextEditor");
        return *ClipRepository(*database).insert(clip, clock.now(), true).id;
    }
};

void BM_Memory50MB(benchmark::State &state, TextKind kind)
{
    const qsizetype chars = benchSize<qsizetype>(50 * 1024 * 1024, 256 * 1024);
    for (auto _ : state) {
        Panel panel;
        malloc_trim(0);
        const double before = statusMiB("VmRSS");
        resetPeakMemory();
        const qint64 large = panel.insert(largeText(kind, chars));
        double worst = 0;
        {
            StallProbe probe;
            spinUntil([&] { return !panel.model->items().isEmpty() && panel.model->items().first().id == large; });
            worst = probe.worstMs();
        }
        const qint64 other = panel.insert(QStringLiteral("something else"));
        spinUntil([&] { return !panel.model->items().isEmpty() && panel.model->items().first().id == other; });
        if (panel.model->selectedID() == large)
            panel.model->select(other);
        panel.settle();
        malloc_trim(0);
        const double steady = statusMiB("VmRSS");
        const double peak = statusMiB("VmHWM");
        state.counters["before_MB"] = before;
        state.counters["peak_MB"] = peak;
        state.counters["steady_MB"] = steady;
        state.counters["goal_MB"] = 100;
        state.counters["worst_block_ms"] = worst;

        panel.model->pasteClipWithID(large, false);
        spinUntil([&] {
            panel.paste.finishPastes();
            return !panel.paste.pasteboard.writes.isEmpty();
        });
        const std::optional<QString> pasted = panel.paste.pasteboard.writes.last().string;
        if (!pasted || *pasted != largeText(kind, chars)) {
            state.SkipWithError("the large clip was not pasted whole");
            return;
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_Memory50MB, prose, TextKind::prose)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memory50MB, distinct_words, TextKind::distinctWords)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.info=false"));
    return runQtBenchmarks<QApplication>(argc, argv);
}

// The panel shown with one long line as the newest clip, against a short clip: from
// showPanel to the window exposed and the preview's text painted, for a text of 1 MB
// without a space, a hex line of 100,000 characters, an 800 KB base64 blob and a 5.2 MB
// minified JSON (goal: no slower than with the short clip). Each show meets a clip the
// preview has not shown yet, as after a new copy. Run it once as it is and once beside
// `stress-ng --cpu 16` for the figures on a busy machine; under the X server of
// scripts/with-services.sh (QT_QPA_PLATFORM=xcb) "exposed" is the window mapped.
#include "BenchLatency.h"
#include "BenchSmoke.h"
#include "PaintWatch.h"
#include "QtBenchmarkMain.h"

#include "panel/ClipPanel.h"
#include "panel/PanelController.h"
#include "panel/PanelView.h"
#include "panel/PanelViewModel.h"
#include "paste/PasteCoordinator.h"
#include "preview/PreviewTextView.h"
#include "records/NewClip.h"
#include "storage/ClipRepository.h"
#include "store/ClipStore.h"

#include "FakeDeviceOwnerAuthentication.h"
#include "FakeNotices.h"
#include "FakePastePlatform.h"
#include "TemporaryClipStore.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QWindow>

#include <memory>

namespace {

template <typename Done>
void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

QString repeatedTo(const QString &piece, qsizetype size)
{
    QString text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    text.truncate(size);
    return text;
}

struct Panel
{
    TemporaryClipStore store;
    ClipStore clipStore{store.database()};
    FakePastePlatform paste;
    PasteService service{paste.platform(), PasteService::defaultKeyDelay, {}};
    FakeNotices notices;
    PasteCoordinator coordinator{service, clipStore, paste.windows, notices, paste.clock};
    FakeDeviceOwnerAuthentication authentication;
    PanelViewModel model{clipStore, coordinator, paste.clock, authentication};
    std::unique_ptr<PanelController> controller;
    int inserted = 0;

    Panel()
    {
        model.startObserving();
        controller = std::make_unique<PanelController>(model, paste.clock, [] { return PanelPositionChoice::screenCenter; });
        // The first show builds the window; no figure should carry that.
        copy(QStringLiteral("a clip to warm up with"));
        controller->showPanel();
        spinUntil([&] { return controller->panel().windowHandle() && controller->panel().windowHandle()->isExposed(); });
        controller->hidePanel();
    }
    ~Panel()
    {
        controller.reset();
        model.waitForBackgroundWork();
        clipStore.drain();
    }

    // Makes `text` the newest clip, with the panel hidden, once the model lists it.
    void copy(const QString &text)
    {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = text;
        clip.sourceBundle = QStringLiteral("org.gnome.TextEditor");
        ++inserted;
        ClipRepository(store.database()).insert(clip, paste.clock.now().addSecs(inserted), false);
        const QString preview = text.left(ClipItem::previewCharacterLimit);
        spinUntil([&] {
            const QList<ClipItem> &items = model.recentItems();
            return !items.isEmpty() && items.first().previewText == preview;
        });
        model.waitForBackgroundWork();
        QCoreApplication::processEvents();
    }
};

void showWith(benchmark::State &state, const QString &text)
{
    Panel &panel = benchFixture<Panel>();
    PreviewTextView *preview = panel.controller->view().findChild<PreviewTextView *>();
    PaintWatch watch;
    preview->viewport()->installEventFilter(&watch);
    // Two texts in turn, so that every show meets one the preview has not shown.
    const QString texts[2] = {text, QStringLiteral("!") + text};
    int builtInShow = 0;
    int previewPainted = 0;
    int round = 0;
    const QString *next = nullptr;
    int buildsBefore = 0;
    const auto countShow = [&] {
        if (next && preview->contentBuilds() > buildsBefore && preview->input()
            && preview->input()->text == next->left(ClipItem::previewCharacterLimit))
            ++builtInShow;
        previewPainted += next && watch.painted ? 1 : 0;
    };
    timedIterations(
        state,
        [&] {
            countShow();
            next = &texts[round++ % 2];
            panel.controller->hidePanel();
            panel.copy(*next);
            buildsBefore = preview->contentBuilds();
            watch.painted = false;
        },
        [&] {
            panel.controller->showPanel();
            QWindow *window = panel.controller->panel().windowHandle();
            // The offscreen screen is too narrow for the preview: there the window alone.
            spinUntil([&] { return window && window->isExposed() && (watch.painted || !preview->isVisible()); });
        });
    countShow();
    panel.controller->hidePanel();
    preview->viewport()->removeEventFilter(&watch);
    // Every show should have laid out a new text: else the figure says nothing.
    state.counters["shows_that_built"] = builtInShow;
    state.counters["previews_painted"] = previewPainted;
    state.counters["chars"] = double(text.size());
}

const qsizetype megabyte = benchSize<qsizetype>(1'000'000, 150'000);

void BM_ShowShortClip(benchmark::State &state)
{
    showWith(state, QStringLiteral("a short clip of one line"));
}
void BM_ShowTextWithoutSpace1MB(benchmark::State &state)
{
    showWith(state, repeatedTo(QStringLiteral("Lorem_ipsum-dolor.sit,amet;"), megabyte));
}
void BM_ShowHexLine100000(benchmark::State &state)
{
    showWith(state, repeatedTo(QStringLiteral("0123456789abcdef"), 100'000));
}
void BM_ShowBase64Blob800KB(benchmark::State &state)
{
    showWith(state, repeatedTo(QStringLiteral("QmFzZTY0IGJsb2Igb2YgYnl0ZXM+/w=="), megabyte * 8 / 10));
}
void BM_ShowMinifiedJSON5MB(benchmark::State &state)
{
    showWith(state, QStringLiteral("[")
                        + repeatedTo(QStringLiteral(R"({"id":12,"name":"item twelve","tags":["a","b"],"ok":true},)"),
                                     megabyte * 52 / 10)
                        + QStringLiteral("{}]"));
}

} // namespace

BENCHMARK(BM_ShowShortClip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSize(20, 2));
BENCHMARK(BM_ShowTextWithoutSpace1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSize(20, 2));
BENCHMARK(BM_ShowHexLine100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSize(20, 2));
BENCHMARK(BM_ShowBase64Blob800KB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSize(20, 2));
BENCHMARK(BM_ShowMinifiedJSON5MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSize(20, 2));

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.info=false\nqt.qpa.*=false"));
    return runQtBenchmarks<QApplication>(argc, argv);
}

// A paste from the call to the keystroke, on fake waits: what the program itself adds
// to the key delay and the polls.
#include "paste/PasteService.h"

#include "BenchSmoke.h"
#include "FakePastePlatform.h"
#include "QtBenchmarkMain.h"
#include "TestImages.h"

#include <QCoreApplication>
#include <QLoggingCategory>

using namespace std::chrono_literals;

namespace {

const PasteTarget target{0x2a00007, QStringLiteral("org.example.Editor")};

ClipRecord clip(const QString &kind, const QString &text)
{
    ClipRecord record;
    record.id = 1;
    record.kind = kind;
    record.text = text;
    return record;
}

// Pastes `record` once per iteration; `activationDelay` none: the target is in front.
void runPastes(benchmark::State &state, const ClipRecord &record, std::optional<std::chrono::milliseconds> activation,
               const std::optional<QByteArray> &image = std::nullopt)
{
    FakePastePlatform fakes;
    fakes.windows.existing = {target.window, 1};
    PasteService service(fakes.platform(), PasteService::defaultKeyDelay,
                         [&image](const ClipRecord &) { return image; });
    for (auto _ : state) {
        fakes.windows.activeWindow = activation ? 1 : target.window;
        fakes.windows.activationDelay = activation;
        std::optional<PasteOutcome> outcome;
        service.paste(record, false, target, {}, [&](PasteOutcome o) { outcome = o; });
        // An image is read on a worker; its waits start once it is back.
        while (!outcome) {
            fakes.finishPastes();
            if (!outcome)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // Each paste's timer goes with deleteLater, which needs the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (outcome != PasteOutcome::pasted)
            state.SkipWithError("the paste did not go through");
        fakes.keystrokes.posts.clear();
        fakes.pasteboard.writes.clear();
    }
}

void BM_TextPaste(benchmark::State &state)
{
    runPastes(state, clip(QStringLiteral("text"), QString(state.range(0), u'x')), std::nullopt);
    state.SetLabel("target in front");
}
BENCHMARK(BM_TextPaste)->Arg(40)->Arg(benchSize(1 << 20, 1 << 10))->Unit(benchmark::kMicrosecond);

void BM_TextPasteWithActivation(benchmark::State &state)
{
    // The target comes to the front after 50 ms: five polls of the window manager.
    runPastes(state, clip(QStringLiteral("text"), QStringLiteral("hello world")), 50ms);
}
BENCHMARK(BM_TextPasteWithActivation)->Unit(benchmark::kMicrosecond);

void BM_ImagePaste(benchmark::State &state)
{
    const int side = int(state.range(0));
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(qRgb(20, 120, 220));
    const QByteArray png = encodeImage(image, "png");
    runPastes(state, clip(QStringLiteral("image"), QStringLiteral("Image %1\u00D7%1").arg(side)), std::nullopt,
              png);
    state.SetLabel(QStringLiteral("%1 KiB PNG").arg(png.size() / 1024).toStdString());
}
BENCHMARK(BM_ImagePaste)->Arg(benchSize(2000, 64))->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // One log line per paste would flood the report; its cost is the logging backend's.
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.Quorvane.paste.info=false"));
    return runQtBenchmarks(argc, argv);
}

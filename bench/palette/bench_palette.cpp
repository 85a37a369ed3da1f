// The action palette on large clips: what a highlight move costs the GUI thread, how
// long until its preview is shown, and what starting an apply on a huge clip costs the
// GUI thread (the transform itself runs on the pool).
#include "palette/ActionPalette.h"

#include "BenchSmoke.h"
#include "PaletteFixture.h"
#include "QtBenchmarkMain.h"

#include <QElapsedTimer>

namespace {

// A JSON array of objects, about `bytes` long.
QString jsonOf(qsizetype bytes)
{
    QString json = QStringLiteral("[");
    for (int i = 0; json.size() < bytes - 64; ++i)
        json += QStringLiteral(R"({"id":%1,"name":"item %1","ok":true},)").arg(i);
    json += QStringLiteral("null]");
    return json;
}

// Moves the highlight between the first two rows ("Format JSON", "Minify JSON") and
// waits for the preview. Manual time: from the move to the preview shown; the counter
// is the GUI thread's share, the move itself.
void BM_PreviewAfterMove(benchmark::State &state)
{
    PaletteFixture f;
    f.open(PaletteFixture::clip(jsonOf(state.range(0)), ContentKind::json));
    PaletteFixture::settle();
    qint64 guiNs = 0;
    int step = 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        f.palette.movePaletteSelection(step);
        guiNs += timer.nsecsElapsed();
        while (f.palette.palettePreview() && f.palette.palettePreview()->isComputing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!f.palette.palettePreview() || !f.palette.palettePreview()->output)
            state.SkipWithError("no preview");
        step = -step;
    }
    state.counters["gui_us"] = benchmark::Counter(double(guiNs) / 1e3 / double(state.iterations()));
}
BENCHMARK(BM_PreviewAfterMove)
    ->Arg(1 << 10)
    ->Arg(benchSize(262'144, 4'096))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The call that starts an apply on a huge clip: only the GUI thread's part.
void BM_ApplyStartOnHugeClip(benchmark::State &state)
{
    PaletteFixture f;
    f.open(PaletteFixture::clip(QString(state.range(0), QLatin1Char('a')), ContentKind::plainText));
    f.palette.setPaletteQuery(QStringLiteral("trim"));
    PaletteFixture::settle();
    for (auto _ : state) {
        f.palette.applySelectedTransform(true);
        state.PauseTiming();
        // Closing drops the result; the next iteration opens again.
        f.palette.closePalette();
        PaletteFixture::settle();
        f.palette.openPalette();
        f.palette.setPaletteQuery(QStringLiteral("trim"));
        PaletteFixture::settle();
        state.ResumeTiming();
    }
    if (!f.fakes.pasteboard.writes.isEmpty())
        state.SkipWithError("a dropped apply was written");
}
BENCHMARK(BM_ApplyStartOnHugeClip)
    ->Arg(benchSize(50 << 20, 1 << 16))
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(benchSize(20, 2));

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}

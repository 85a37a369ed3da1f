// The text preview of a large clip, from new text to the first painted frame: a 256 KB
// JSON with colours and line numbers (goal: under 50 ms), and the worst shapes the
// preview is handed (the first 100,000 characters of a 1 MB single line, wrapped and
// not; of a 100,000-line JSON). The JSON scanner alone for comparison.
#include "BenchSmoke.h"

#include "preview/JSONHighlighting.h"
#include "preview/PreviewTextView.h"
#include "display/ClipItem.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

namespace {

// Size is counted in QString characters, which equals bytes in UTF-8 because the text is all
// ASCII. The loop stops at the first item that reaches it, so the result runs slightly over.
// arg(i) fills both places: item 7 has id 7 and the name "item number 7".
QString jsonOfSize(qsizetype bytes, const QString &lineBreak = QStringLiteral("\n"))
{
    QString text = QStringLiteral("{") + lineBreak + QStringLiteral("  \"items\": [") + lineBreak;
    for (int i = 0; text.size() < bytes; ++i)
        text += QStringLiteral("    {\"id\": %1, \"name\": \"item number %1\", \"active\": true, \"score\": -12.5e3, "
                               "\"tags\": [\"a\", \"b\", null]},")
                    .arg(i)
            + lineBreak;
    return text + QStringLiteral("  ]") + lineBreak + QStringLiteral("}");
}

// Two texts taken in turn, so every iteration rebuilds the content.
void showText(benchmark::State &state, const QString &a, const QString &b, bool wrap, bool json)
{
    PreviewTextView view;
    view.resize(560, 380);
    view.show();
    // render() paints into this pixmap at once, so no event loop pass is needed and both setInput
    // and the drawing are timed.
    QPixmap frame(view.size());
    bool first = true;
    for (auto _ : state) {
        view.setInput({first ? a : b, json, wrap, json, json});
        view.render(&frame);
        first = !first;
    }
    // A QChar takes two bytes: 262,144 characters count as 524,288 bytes per iteration. The second
    // text is counted at the first one's length.
    state.SetBytesProcessed(state.iterations() * a.size() * 2);
}

void BM_Json256KB(benchmark::State &state)
{
    const qsizetype size = benchSize<qsizetype>(256 * 1024, 4 * 1024);
    const QString text = jsonOfSize(size);
    // One more line break makes the texts differ while the work stays nearly equal.
    showText(state, text, text + QStringLiteral("\n"), true, true);
}
BENCHMARK(BM_Json256KB)->Unit(benchmark::kMillisecond);

void BM_Json256KBWithCRLF(benchmark::State &state)
{
    const qsizetype size = benchSize<qsizetype>(256 * 1024, 4 * 1024);
    const QString text = jsonOfSize(size, QStringLiteral("\r\n"));
    showText(state, text, text + QStringLiteral("\r\n"), true, true);
}
BENCHMARK(BM_Json256KBWithCRLF)->Unit(benchmark::kMillisecond);

void BM_JsonOf100000LinesCut(benchmark::State &state)
{
    QString lines = QStringLiteral("[\n");
    for (int i = 0; i < benchSize(100'000, 500); ++i)
        lines += QStringLiteral("  %1,\n").arg(i);
    // Numbers are short at first, so a limit of 100,000 characters keeps about 12,345 of the
    // lines. A text shorter than the limit is kept whole.
    const QString cut = lines.left(ClipItem::previewCharacterLimit);
    // The second text is one character shorter, not longer, so it stays within the limit.
    showText(state, cut, cut.left(cut.size() - 1), true, true);
}
BENCHMARK(BM_JsonOf100000LinesCut)->Unit(benchmark::kMillisecond);

void singleLine(benchmark::State &state, bool wrap)
{
    QString line;
    // Without any line break, the whole text is one paragraph to lay out. The Arabic word brings
    // right-to-left runs, and e followed by U+0301 a combining accent, so plain left-to-right
    // Latin layout is not enough.
    while (line.size() < benchSize<qsizetype>(ClipItem::previewCharacterLimit, 2000))
        line += QStringLiteral("lorem ipsum dolor sit amet مرحبا e\u0301 ");
    showText(state, line, line + "x", wrap, false);
}
void BM_SingleLineWrapped(benchmark::State &state) { singleLine(state, true); }
void BM_SingleLineUnwrapped(benchmark::State &state) { singleLine(state, false); }
BENCHMARK(BM_SingleLineWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleLineUnwrapped)->Unit(benchmark::kMillisecond);

void BM_TokenizePreviewLimit(benchmark::State &state)
{
    const QString text = jsonOfSize(benchSize<qsizetype>(256 * 1024, 4 * 1024));
    // No view is involved, and the text is built before the loop. DoNotOptimize keeps the compiler
    // from dropping the unused result.
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONHighlighting::tokenize(text, JSONHighlighting::previewLimit));
}
BENCHMARK(BM_TokenizePreviewLimit)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Widgets and pixmaps need the application object first. It also takes Qt's own options out of
    // argv, then Initialize takes the benchmark ones, and whatever remains is reported as an
    // error.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

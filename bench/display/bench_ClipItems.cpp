// Building the display items of the 200 most recent clips, as the panel (with cached
// inspections, and on its first build without) and the status menu (no inspection) do.
// Goal: 200 items in under 5 ms.
#include "BenchSmoke.h"
#include "storage/ClipCorpus.h"

#include "classification/ContentClassifier.h"
#include "display/ClipItem.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QTimeZone>

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// The recent clips of a mixed history: text of every kind, some guarded, images, files.
QList<ClipRecord> recentClips(int count)
{
    ClipCorpus corpus(11);
    QList<ClipRecord> records;
    for (int n = 0; n < count; ++n) {
        ClipRecord record;
        record.id = n + 1;
        record.kind = QStringLiteral("text");
        record.text = corpus.clipText(n);
        record.createdAt = record.lastUsedAt = 1'700'000'000 - n * 60;
        record.sourceBundle = QStringLiteral("org.example.Editor");
        if (n % 20 == 7) {
            record.sensitive = true;
            record.maskedPreview = QStringLiteral("export TOKEN=ghp_") + QString(8, QChar(0x2022)) + "abcd";
            record.guardRule = QStringLiteral("github-pat");
        } else if (n % 20 == 11) {
            record.kind = QStringLiteral("image");
            record.text = QStringLiteral("Image 1920×1080");
            record.tags = QStringLiteral("png 1920x1080");
        } else if (n % 20 == 15) {
            record.kind = QStringLiteral("file");
            record.text = QStringLiteral("/home/someone/Documents/report-%1.pdf").arg(n);
        }
        records.append(record);
    }
    return records;
}

void buildItems(benchmark::State &state, bool inspect, bool cached)
{
    const QList<ClipRecord> records = recentClips(benchSize(200, 20));
    QList<std::optional<ContentInspection>> inspections;
    for (const ClipRecord &record : records)
        inspections.append(cached ? std::optional(ContentClassifier::inspect(*record.text, now, QTimeZone::utc())) : std::nullopt);
    for (auto _ : state) {
        QList<ClipItem> items;
        items.reserve(records.size());
        for (qsizetype i = 0; i < records.size(); ++i)
            items.append(*ClipItem::make(records[i], inspections[i], inspect, now));
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * records.size());
}

void BM_ClipItems_StatusMenu(benchmark::State &state)
{
    buildItems(state, false, false);
}
BENCHMARK(BM_ClipItems_StatusMenu)->Unit(benchmark::kMillisecond);

void BM_ClipItems_PanelCachedInspections(benchmark::State &state)
{
    buildItems(state, true, true);
}
BENCHMARK(BM_ClipItems_PanelCachedInspections)->Unit(benchmark::kMillisecond);

void BM_ClipItems_PanelFirstBuild(benchmark::State &state)
{
    buildItems(state, true, false);
}
BENCHMARK(BM_ClipItems_PanelFirstBuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

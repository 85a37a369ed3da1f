// The panel's search at full size: a word-prefix search, a pinyin search and a
// trigram search (plus a short CJK word through LIKE), on a real encrypted ClipDatabase
// holding 100,000 clips of mixed text (prose, code, links, Han with and without Latin).
#include "BenchLatency.h"
#include "BenchSmoke.h"
#include "ClipCorpus.h"
#include "QtBenchmarkMain.h"

#include "search/ClipSearch.h"

#include <benchmark/benchmark.h>


namespace {

CorpusStore &store()
{
    return benchFixture<CorpusStore>(20240612, benchSize(100'000, 500));
}

// The panel's call: the first 100 matches. Reports the median and 90th percentile in
// ms, the number of results and the number of stored clips.
void searchBenchmark(benchmark::State &state, const QString &query)
{
    CorpusStore &s = store();
    const ClipSearch search(*s.database);
    qsizetype results = 0;
    timedIterations(state, [&] {
        results = search.search(query, 100, 0).size();
        benchmark::DoNotOptimize(results);
    });
    state.counters["results"] = double(results);
    state.counters["clips"] = double(s.clipCount);
    state.SetLabel(query.toStdString());
}

// Word prefixes, all of which must match.
void BM_SearchPrefix(benchmark::State &state) { searchBenchmark(state, QStringLiteral("proj bud")); }
BENCHMARK(BM_SearchPrefix)->Unit(benchmark::kMillisecond);

// A single short prefix: the widest full-text match the panel sees while typing.
void BM_SearchPrefixOneWord(benchmark::State &state) { searchBenchmark(state, QStringLiteral("conf")); }
BENCHMARK(BM_SearchPrefixOneWord)->Unit(benchmark::kMillisecond);

// Pinyin typed without spaces (the run) and pinyin initials.
void BM_SearchPinyin(benchmark::State &state) { searchBenchmark(state, QStringLiteral("beijing")); }
BENCHMARK(BM_SearchPinyin)->Unit(benchmark::kMillisecond);

void BM_SearchPinyinInitials(benchmark::State &state) { searchBenchmark(state, QStringLiteral("bj")); }
BENCHMARK(BM_SearchPinyinInitials)->Unit(benchmark::kMillisecond);

// Three Han characters: a substring through the trigram index.
void BM_SearchTrigram(benchmark::State &state) { searchBenchmark(state, QStringLiteral("剪贴板")); }
BENCHMARK(BM_SearchTrigram)->Unit(benchmark::kMillisecond);

// Two Han characters: LIKE over the rows in list order until 100 match.
void BM_SearchShortCJK(benchmark::State &state) { searchBenchmark(state, QStringLiteral("会议")); }
BENCHMARK(BM_SearchShortCJK)->Unit(benchmark::kMillisecond);

// Two Han characters found nowhere: LIKE has no index, so every clip is read.
void BM_SearchShortCJKAbsent(benchmark::State &state) { searchBenchmark(state, QStringLiteral("龘龘")); }
BENCHMARK(BM_SearchShortCJKAbsent)->Unit(benchmark::kMillisecond);

// A common word and a rare one: the two ways a full-text match is resolved.
void BM_SearchPrefixCommonWord(benchmark::State &state) { searchBenchmark(state, QStringLiteral("the")); }
BENCHMARK(BM_SearchPrefixCommonWord)->Unit(benchmark::kMillisecond);

void BM_SearchPrefixRareWord(benchmark::State &state) { searchBenchmark(state, QStringLiteral("12345")); }
BENCHMARK(BM_SearchPrefixRareWord)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}

/*
 * Times pretty-printing, minifying, tree parsing and tree printing on one generated JSON text. The
 * text is built once, on first request, and all four benchmarks read the same copy, so their
 * figures can be compared. Each benchmark fetches it before its timed loop and reports its size
 * and throughput after the loop.
 */
#include "BenchSmoke.h"

#include "transforms/JSONNode.h"
#include "transforms/JSONTransforms.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// A JSON document of about the given UTF-8 size: records with nested objects and
// arrays, escapes, non-ASCII text and numbers of every shape, lightly indented.
QString makeDocument(qsizetype targetBytes)
{
    QString json = QStringLiteral("[\n");
    // Counts the two bytes of the opening bracket and newline. The count is kept in UTF-8 because
    // the "ü" in every record takes two bytes there but one QChar in the string.
    qsizetype bytes = 2;
    for (int i = 0; bytes < targetBytes; ++i) {
        const QString record = QStringLiteral(
            "  {\"id\": %1, \"name\": \"user %1 caf\\u00e9 \\\"quoted\\\"\", \"city\": \"Zürich\", "
            "\"score\": %2.50, \"ratio\": -1.5E+3, \"active\": %3, \"parent\": null, "
            "\"tags\": [\"alpha\", \"beta\", \"gamma\"], \"address\": {\"street\": \"Main St %1\", "
            "\"zip\": \"%4\", \"geo\": [47.3769, 8.5417]}},\n")
                                   .arg(i)
                                   .arg(i % 1000)
                                   .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"))
                                   .arg(10000 + i % 90000);
        json += record;
        bytes += record.toUtf8().size();
    }
    // Every record ends in a comma, so an empty object closes the array and keeps the JSON valid.
    // The result overshoots the target by at most one record plus this tail.
    json += QStringLiteral("  {}\n]\n");
    return json;
}

const QString &document()
{
    static const QString doc = makeDocument(benchSize<qsizetype>(10 * 1000 * 1000, 64 * 1000));
    return doc;
}

void setThroughput(benchmark::State &state, const QString &input)
{
    const double megabytes = double(input.toUtf8().size()) / 1e6;
    state.counters["MB"] = megabytes;
    // The library multiplies the value by the iteration count and divides by the time: 10 MB over
    // 20 iterations in 4 seconds gives 50 MB/s.
    state.counters["MB/s"] = benchmark::Counter(megabytes, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_JSONPretty(benchmark::State &state)
{
    const QString &input = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(jsonPretty(input));
    setThroughput(state, input);
}

void BM_JSONMinify(benchmark::State &state)
{
    const QString &input = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(jsonMinify(input));
    setThroughput(state, input);
}

// Reading the tree, as the content classifier does, and printing it again.
void BM_JSONParseTree(benchmark::State &state)
{
    const QString &input = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONNode::parse(input));
    setThroughput(state, input);
}

void BM_JSONTreeFormatted(benchmark::State &state)
{
    const QString &input = document();
    // Parsed outside the loop, so only the printing is timed.
    const JSONNode tree = JSONNode::parse(input);
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.formatted(input.size() * 2));
    setThroughput(state, input);
}

} // namespace

BENCHMARK(BM_JSONPretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONMinify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONParseTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONTreeFormatted)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

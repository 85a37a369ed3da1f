// The panel's search at full size: a word-prefix search, a pinyin search and a
// trigram search (plus a short CJK word through LIKE), on a real encrypted ClipDatabase
// holding 100,000 clips of mixed text (prose, code, links, Han with and without Latin).
#include "BenchSmoke.h"

#include "search/ClipSearch.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/InMemoryKeyProvider.h"
#include "storage/NewClip.h"
#include "storage/database/Connection.h"
#include "storage/database/DatabasePool.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QStringList latinWords = QStringLiteral(
    "the a of and to in is it that for on with as was at by from this have not are but be or "
    "meeting notes tomorrow morning project budget review please send report before friday "
    "afternoon customer feedback release schedule draft version invoice address street city "
    "weather garden coffee library station ticket window river mountain configuration server "
    "deployment password reset account update document summary question answer market price")
                                      .split(u' ');
const QStringList hanPhrases = QStringList{
    QStringLiteral("你好"),   QStringLiteral("世界"),     QStringLiteral("北京"),   QStringLiteral("上海"),
    QStringLiteral("会议"),   QStringLiteral("明天"),     QStringLiteral("早上"),   QStringLiteral("项目"),
    QStringLiteral("预算"),   QStringLiteral("报告"),     QStringLiteral("剪贴板"), QStringLiteral("历史记录"),
    QStringLiteral("搜索"),   QStringLiteral("拼音"),     QStringLiteral("客户"),   QStringLiteral("反馈"),
    QStringLiteral("版本"),   QStringLiteral("天气"),     QStringLiteral("咖啡"),   QStringLiteral("图书馆"),
    QStringLiteral("车站"),   QStringLiteral("发送"),     QStringLiteral("文件"),   QStringLiteral("服务器"),
    QStringLiteral("的"),     QStringLiteral("我们"),     QStringLiteral("请"),     QStringLiteral("地址"),
};
const QStringList codeLines = {
    QStringLiteral("for (int i = 0; i < count; ++i) {"),
    QStringLiteral("    total += values[i] * weight;"),
    QStringLiteral("if (!response.ok) throw new Error(response.statusText);"),
    QStringLiteral("def handle(request):\n    return JsonResponse({'ok': True})"),
    QStringLiteral("SELECT id, name FROM users WHERE active = 1 ORDER BY name;"),
    QStringLiteral("const result = await fetch(url, { method: 'POST', body });"),
    QStringLiteral("git commit -m \"fix the build\" && git push origin main"),
    QStringLiteral("}"),
};

QString latin(QRandomGenerator &random, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(latinWords.at(random.bounded(latinWords.size())));
    return out.join(u' ');
}

QString han(QRandomGenerator &random, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += hanPhrases.at(random.bounded(hanPhrases.size()));
    return out;
}

// Mostly prose, then code, links, Han text (alone or mixed with Latin) and JSON.
QString clipText(QRandomGenerator &random, int n)
{
    const int pick = random.bounded(100);
    if (pick < 45)
        return latin(random, 6 + random.bounded(60)) + QStringLiteral(". #%1").arg(n);
    if (pick < 63) {
        QStringList lines;
        for (int i = 0, c = 2 + random.bounded(12); i < c; ++i)
            lines.append(codeLines.at(random.bounded(codeLines.size())));
        lines.append(QStringLiteral("// %1").arg(n));
        return lines.join(u'\n');
    }
    if (pick < 78)
        return QStringLiteral("https://www.example%1.org/%2/%3?item=%4")
            .arg(random.bounded(500))
            .arg(latinWords.at(random.bounded(latinWords.size())), latinWords.at(random.bounded(latinWords.size())))
            .arg(n);
    if (pick < 86)
        return han(random, 2 + random.bounded(20)) + QStringLiteral("。%1").arg(n);
    if (pick < 93)
        return latin(random, 1 + random.bounded(8)) + u' ' + han(random, 1 + random.bounded(8)) + u' '
            + latin(random, random.bounded(6)) + QStringLiteral(" %1").arg(n);
    return QStringLiteral("{\"id\": %1, \"name\": \"%2\", \"tags\": [\"%3\"]}")
        .arg(n)
        .arg(latin(random, 2), latin(random, 1));
}

struct Store
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x5a')};
    std::unique_ptr<ClipDatabase> database;
    qint64 clipCount = 0;
};

Store &store()
{
    static Store *s = [] {
        auto *s = new Store;
        s->database = std::make_unique<ClipDatabase>(s->folder.filePath(QStringLiteral("clips.sqlite")), s->keys);
        ClipRepository repository(*s->database);
        const int count = benchSize(100'000, 500);
        QRandomGenerator random(20240612);
        QElapsedTimer timer;
        timer.start();
        // Through the real insert, so pinyin, initials and both full-text indexes are
        // filled as in use; one transaction for the whole history.
        s->database->pool().write([&](Connection &db) {
            for (int i = 0; i < count; ++i) {
                NewClip clip;
                clip.kind = QStringLiteral("text");
                clip.text = clipText(random, i);
                const QDateTime time = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC);
                repository.insert(db, clip, time, true);
            }
        });
        s->database->checkpoint();
        s->clipCount = repository.count();
        std::fprintf(stderr, "built %lld clips in %.1f s\n", static_cast<long long>(s->clipCount),
                     timer.elapsed() / 1000.0);
        return s;
    }();
    return *s;
}

// The panel's call: the first 100 matches. Reports the median and 90th percentile in
// ms, the number of results and the number of stored clips.
void searchBenchmark(benchmark::State &state, const QString &query)
{
    Store &s = store();
    const ClipSearch search(*s.database);
    std::vector<double> ms;
    qsizetype results = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<ClipRecord> found = search.search(query, 100, 0);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        results = found.size();
        benchmark::DoNotOptimize(results);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    }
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

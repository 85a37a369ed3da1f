// The clip store at full size: the fetch behind observeRecent(200) and one insert with
// de-duplication, on a real encrypted ClipDatabase holding 100,000 clips of mixed text.
#include "BenchSmoke.h"

#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/InMemoryKeyProvider.h"
#include "storage/RecentClipsObservation.h"
#include "storage/database/Connection.h"
#include "storage/database/DatabasePool.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QStringList latinWords = QStringLiteral(
    "the quick brown fox jumps over lazy dog meeting notes tomorrow morning project budget review "
    "please send report before friday afternoon customer feedback release schedule draft version "
    "invoice address street city weather garden coffee library station ticket window river mountain "
    "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt labore")
                                      .split(u' ');
const QStringList codeLines = {
    QStringLiteral("for (int i = 0; i < count; ++i) {"),
    QStringLiteral("    total += values[i] * weight;"),
    QStringLiteral("if (!response.ok) throw new Error(response.statusText);"),
    QStringLiteral("def handle(request):\n    return JsonResponse({'ok': True})"),
    QStringLiteral("SELECT id, name FROM users WHERE active = 1 ORDER BY name;"),
    QStringLiteral("const result = await fetch(url, { method: 'POST', body });"),
    QStringLiteral("}"),
    QStringLiteral("git commit -m \"fix the build\" && git push origin main"),
};
const QString hanCharacters = QStringLiteral("你好世界中文输入法剪贴板历史记录搜索拼音北京上海会议明天早上项目预算报告发送客户反馈版本天气咖啡图书馆车站");

QString words(QRandomGenerator &random, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(latinWords.at(random.bounded(latinWords.size())));
    return out.join(u' ');
}

// Mixed realistic clips: mostly prose, then code, links, Han text and JSON.
QString clipText(QRandomGenerator &random, int n)
{
    const int pick = random.bounded(100);
    if (pick < 45)
        return words(random, 8 + random.bounded(60)) + QStringLiteral(". #%1").arg(n);
    if (pick < 65) {
        QStringList lines;
        for (int i = 0, c = 2 + random.bounded(12); i < c; ++i)
            lines.append(codeLines.at(random.bounded(codeLines.size())));
        lines.append(QStringLiteral("// %1").arg(n));
        return lines.join(u'\n');
    }
    if (pick < 80)
        return QStringLiteral("https://www.example%1.org/%2/%3?item=%4")
            .arg(random.bounded(500))
            .arg(latinWords.at(random.bounded(latinWords.size())), latinWords.at(random.bounded(latinWords.size())))
            .arg(n);
    if (pick < 92) {
        QString han;
        for (int i = 0, c = 4 + random.bounded(30); i < c; ++i)
            han += hanCharacters.at(random.bounded(hanCharacters.size()));
        return han + u' ' + words(random, random.bounded(6)) + QStringLiteral(" %1").arg(n);
    }
    return QStringLiteral("{\"id\": %1, \"name\": \"%2\", \"tags\": [\"%3\"]}")
        .arg(n)
        .arg(words(random, 2), words(random, 1));
}

NewClip textClip(const QString &text, const QString &source)
{
    NewClip clip;
    clip.kind = QStringLiteral("text");
    clip.text = text;
    clip.sourceBundle = source;
    return clip;
}

QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), QTimeZone::utc());
}

struct Store
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x42')};
    std::unique_ptr<ClipDatabase> database;
    std::unique_ptr<ClipRepository> repository;
    qint64 clipCount = 0;
    double buildSeconds = 0;
    int nextClip = 0;
    double nextTime = 0;
};

Store &store()
{
    static Store *s = [] {
        auto *s = new Store;
        s->database = std::make_unique<ClipDatabase>(s->folder.filePath(QStringLiteral("clips.sqlite")), s->keys);
        s->repository = std::make_unique<ClipRepository>(*s->database);
        const int count = benchSize(100'000, 500);
        QRandomGenerator random(20240611);
        const QStringList sources = {"org.mozilla.firefox", "org.gnome.Terminal", "code", "org.kde.kate",
                                     "com.slack.Slack", "org.telegram.desktop"};
        QElapsedTimer timer;
        timer.start();
        // One transaction for the whole history, through the real insert (hash lookup,
        // pinyin, rail).
        s->database->pool().write([&](Connection &db) {
            for (int i = 0; i < count; ++i) {
                NewClip clip = textClip(clipText(random, i), sources.at(random.bounded(sources.size())));
                s->repository->insert(db, clip, at(1'700'000'000.0 + i), true);
            }
        });
        s->database->checkpoint();
        s->buildSeconds = timer.elapsed() / 1000.0;
        s->clipCount = s->repository->count();
        s->nextClip = count;
        s->nextTime = 1'700'000'000.0 + count;
        std::fprintf(stderr, "built %lld clips in %.1f s\n", static_cast<long long>(s->clipCount), s->buildSeconds);
        return s;
    }();
    return *s;
}

// Runs each iteration's body and reports the median and 90th percentile in ms.
template <typename Body>
void timedIterations(benchmark::State &state, Body body)
{
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    }
    state.counters["clips"] = double(store().repository->count());
}

// The query each observation result comes from: all columns, list order, LIMIT 200,
// in a read transaction on a reader connection.
void BM_ObserveRecentFetch(benchmark::State &state)
{
    Store &s = store();
    timedIterations(state, [&] {
        const QList<ClipRecord> records = s.repository->recentClips(200, 0);
        benchmark::DoNotOptimize(records.size());
    });
}
BENCHMARK(BM_ObserveRecentFetch)->Unit(benchmark::kMillisecond);

// observeRecent(200) from the call to the first list delivered on this thread.
void BM_ObserveRecentFirstList(benchmark::State &state)
{
    Store &s = store();
    timedIterations(state, [&] {
        auto observation = s.repository->observeRecent(200);
        QEventLoop loop;
        qsizetype delivered = 0;
        QObject::connect(observation.get(), &RecentClipsObservation::changed, &loop,
                         [&](const QList<ClipRecord> &records) {
                             delivered = records.size();
                             loop.quit();
                         });
        loop.exec();
        benchmark::DoNotOptimize(delivered);
    });
}
BENCHMARK(BM_ObserveRecentFirstList)->Unit(benchmark::kMillisecond);

// One new copy with de-duplication on, in its own write transaction.
void BM_InsertDeduplicatedNew(benchmark::State &state)
{
    Store &s = store();
    QRandomGenerator random(7);
    timedIterations(state, [&] {
        const int n = s.nextClip++;
        const ClipRecord record = s.repository->insert(textClip(clipText(random, n), QStringLiteral("code")),
                                                       at(s.nextTime++), true);
        benchmark::DoNotOptimize(record.id);
    });
}
BENCHMARK(BM_InsertDeduplicatedNew)->Unit(benchmark::kMillisecond);

// A copy of text already stored: found by its hash and merged into the stored row.
void BM_InsertDeduplicatedRepeat(benchmark::State &state)
{
    Store &s = store();
    const QStringList sources = {"org.mozilla.firefox"};
    int n = 0;
    // Texts from the middle of the history, so each repeat moves an older clip up.
    std::vector<QString> stored;
    for (const ClipRecord &record : s.repository->recentClips(1000, s.clipCount / 2))
        stored.push_back(*record.text);
    timedIterations(state, [&] {
        const ClipRecord record = s.repository->insert(textClip(stored[n++ % stored.size()], sources.first()),
                                                       at(s.nextTime++), true);
        benchmark::DoNotOptimize(record.id);
    });
}
BENCHMARK(BM_InsertDeduplicatedRepeat)->Unit(benchmark::kMillisecond);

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

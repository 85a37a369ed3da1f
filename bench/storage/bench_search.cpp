// The panel's search at full size: word prefixes, pinyin, trigram and short CJK words
// (through LIKE), each beside the former plan, on a real encrypted ClipDatabase holding
// 100,000 clips of mixed text (prose, code, links, Han with and without Latin).
#include "BenchLatency.h"
#include "BenchSmoke.h"
#include "ClipCorpus.h"
#include "QtBenchmarkMain.h"

#include "search/ClipSearch.h"
#include "storage/database/Row.h"

#include <benchmark/benchmark.h>


namespace {

CorpusStore &store()
{
    return benchFixture<CorpusStore>(20240612, benchSize(100'000, 500));
}

// The plan the search used before it read the full-text indexes itself: a count of up
// to 501 matches chose between looking each match up and walking the list order with
// the match as an IN subquery (a temporary index of every match, built per search).
// Kept here to measure the current plan against it in one run, and to check that both
// give the same clips.
QList<qint64> formerPlanSearch(ClipDatabase &database, const QString &query, qint64 limit, qint64 offset)
{
    const ClipSearch::ParsedQuery parsed = ClipSearch::parse(query);
    return database.pool().read([&](Connection &connection) {
        const auto manyMatches = [&](const QString &table, const QString &expression) {
            const QString count =
                QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH ? LIMIT 501)").arg(table);
            return connection.fetchInt64(count, {expression}).value_or(0) > 500;
        };
        QStringList conditions{QStringLiteral("clip.sensitive = 0")};
        QList<DatabaseValue> arguments;
        for (const auto &[table, expression] : {std::pair(QStringLiteral("clip_fts"), parsed.ftsExpression),
                                                std::pair(QStringLiteral("clip_tri"), parsed.trigramExpression)}) {
            if (!expression)
                continue;
            conditions.append((manyMatches(table, *expression) ? QStringLiteral("+") : QString())
                              + QStringLiteral("clip.id IN (SELECT rowid FROM %1 WHERE %1 MATCH ?)").arg(table));
            arguments.append(*expression);
        }
        for (const QString &pattern : parsed.likePatterns) {
            conditions.append(QStringLiteral("clip.text LIKE ? ESCAPE '\\'"));
            arguments.append(pattern);
        }
        arguments.append(limit);
        arguments.append(offset);
        const QString sql = QStringLiteral("SELECT clip.* FROM clip WHERE ") + conditions.join(QLatin1String(" AND "))
            + QStringLiteral(" ORDER BY clip.pinned DESC, clip.last_used_at DESC, clip.id DESC LIMIT ? OFFSET ?");
        QList<qint64> ids;
        connection.forEachRow(sql, arguments, [&](const Row &row) { ids.append(row.int64(QStringLiteral("id"))); });
        return ids;
    });
}

QList<qint64> currentSearch(ClipDatabase &database, const QString &query, qint64 limit, qint64 offset)
{
    QList<qint64> ids;
    for (const ClipRecord &record : ClipSearch(database).search(query, limit, offset))
        ids.append(*record.id);
    return ids;
}

// The panel's call: the first 100 matches, by the current plan or the former one. Reports
// the median and 90th percentile in ms, the number of results and of stored clips; fails
// when the two plans disagree on the clips or their order.
void searchBenchmark(benchmark::State &state, const QString &query, bool formerPlan)
{
    CorpusStore &s = store();
    const auto search = formerPlan ? &formerPlanSearch : &currentSearch;
    const QList<qint64> expected = formerPlanSearch(*s.database, query, 100, 0);
    QList<qint64> results;
    timedIterations(state, [&] {
        results = search(*s.database, query, 100, 0);
        benchmark::DoNotOptimize(results);
    });
    if (results != expected)
        state.SkipWithError("the current and the former plan found different clips");
    state.counters["results"] = double(results.size());
    state.counters["clips"] = double(s.clipCount);
    state.SetLabel(query.toStdString() + (formerPlan ? " (former plan)" : ""));
}

void searchBoth(const char *name, const QString &query)
{
    for (const bool former : {false, true}) {
        benchmark::RegisterBenchmark((std::string(name) + (former ? "/former" : "")).c_str(),
                                     [query, former](benchmark::State &state) { searchBenchmark(state, query, former); })
            ->Unit(benchmark::kMillisecond);
    }
}

void registerSearches()
{
    // Word prefixes, all of which must match.
    searchBoth("BM_SearchPrefix", QStringLiteral("proj bud"));
    // A single short prefix: the widest full-text match the panel sees while typing.
    searchBoth("BM_SearchPrefixOneWord", QStringLiteral("conf"));
    // Pinyin typed without spaces (the run) and pinyin initials.
    searchBoth("BM_SearchPinyin", QStringLiteral("beijing"));
    searchBoth("BM_SearchPinyinInitials", QStringLiteral("bj"));
    // Three Han characters: a substring through the trigram index.
    searchBoth("BM_SearchTrigram", QStringLiteral("剪贴板"));
    // A prefix and a trigram word: both indexes.
    searchBoth("BM_SearchPrefixAndTrigram", QStringLiteral("meet 剪贴板"));
    // One and two Han characters, found in many clips and found nowhere: the former plan
    // runs LIKE over the rows in list order until 100 match, which for a word found
    // nowhere reads every clip; the current one finds the candidates through the
    // trigram vocabulary and the text-tail indexes.
    searchBoth("BM_SearchShortCJKOne", QStringLiteral("会"));
    searchBoth("BM_SearchShortCJKOneAbsent", QStringLiteral("龘"));
    searchBoth("BM_SearchShortCJK", QStringLiteral("会议"));
    searchBoth("BM_SearchShortCJKAbsent", QStringLiteral("龘龘"));
    // Latin then a Han character, as typed while switching input methods.
    searchBoth("BM_SearchShortCJKMixed", QStringLiteral("a会"));
    // A common word and a rare one: the two ways a full-text match is resolved.
    searchBoth("BM_SearchPrefixCommonWord", QStringLiteral("the"));
    searchBoth("BM_SearchPrefixRareWord", QStringLiteral("12345"));
    // A prefix found nowhere.
    searchBoth("BM_SearchPrefixAbsent", QStringLiteral("zzyzx"));
}

} // namespace

int main(int argc, char **argv)
{
    registerSearches();
    return runQtBenchmarks(argc, argv);
}

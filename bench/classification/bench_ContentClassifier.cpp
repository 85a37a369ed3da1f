// inspect() on large texts of every kind: time per call and throughput.
#include "BenchSmoke.h"

#include "classification/ContentClassifier.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Repeats `unit` (then cuts) to exactly `bytes` ASCII bytes.
QString repeatedTo(const QString &unit, qsizetype bytes)
{
    QString text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes)
        text += unit;
    text.truncate(bytes);
    return text;
}

// Whole copies of `unit` (lines), as many as fit in `bytes`.
QString wholeUnitsTo(const QString &unit, qsizetype bytes)
{
    return QString(unit).repeated(bytes / unit.size());
}

QString jsonObject(qsizetype bytes)
{
    QString text = QStringLiteral("{");
    for (int i = 0; text.size() < bytes - 64; ++i) {
        if (i > 0)
            text += u',';
        text += QStringLiteral("\"key%1\":{\"n\":%1,\"s\":\"text \\u00e9 %1\",\"b\":[true,null]}").arg(i);
    }
    text += u'}';
    return text;
}

QString jwtOfSize(qsizetype bytes)
{
    const auto part = [](const QByteArray &json) {
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    const QString head = part(R"({"alg":"HS256","typ":"JWT"})") + u'.' + part(R"({"exp":1800000000})") + u'.';
    return head + repeatedTo(QStringLiteral("abcXYZ09-_"), bytes - head.size());
}

QString codeText(qsizetype bytes)
{
    return repeatedTo(QStringLiteral("func handle(_ value: Int) -> Int {\n    let doubled = value * 2;\n"
                                     "    return doubled + offset(value);\n}\n"),
                      bytes);
}

QString proseText(qsizetype bytes)
{
    return repeatedTo(QStringLiteral("The quick brown fox jumps over the lazy dog, again and again.\n"), bytes);
}

void inspectText(benchmark::State &state, const QString &text)
{
    const qint64 bytes = text.toUtf8().size();
    ContentKind kind;
    for (auto _ : state) {
        const ContentInspection inspection = ContentClassifier::inspect(text, now, QTimeZone::utc());
        benchmark::DoNotOptimize(inspection.kind);
        kind = inspection.kind;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetLabel(QStringLiteral("%1, %2 bytes").arg(kind.rawValue()).arg(bytes).toStdString());
}

const qsizetype analysed = benchSize<qsizetype>(65536, 4096);

} // namespace

// Each kind at the largest size it can still have (64 KiB where its rules allow).
static void BM_json_64KiB(benchmark::State &state) { inspectText(state, jsonObject(analysed)); }
static void BM_jwt_16KiB(benchmark::State &state) { inspectText(state, jwtOfSize(benchSize<qsizetype>(16383, 1024))); }
static void BM_url_8KiB(benchmark::State &state)
{
    inspectText(state, "https://example.com/" + repeatedTo("a/b-c?d=e&", benchSize<qsizetype>(8192, 1024) - 20));
}
static void BM_base64_64KiB(benchmark::State &state) { inspectText(state, repeatedTo("SGVsbG8sIFdvcmxkIQ==", analysed).replace('=', 'A')); }
static void BM_timestamp(benchmark::State &state) { inspectText(state, "2024-03-05T10:20:30.123+01:00"); }
static void BM_color(benchmark::State &state) { inspectText(state, "rgba(12, 34, 56, 0.5)"); }
static void BM_uuid(benchmark::State &state) { inspectText(state, "123e4567-e89b-12d3-a456-426614174000"); }
static void BM_email(benchmark::State &state) { inspectText(state, "first.last+tag@mail.example.org"); }
static void BM_filePath_1KiB(benchmark::State &state) { inspectText(state, "/" + repeatedTo("folder/", 1023)); }
static void BM_code_64KiB(benchmark::State &state) { inspectText(state, codeText(analysed)); }
static void BM_plainText_64KiB(benchmark::State &state) { inspectText(state, proseText(analysed)); }

// 64 KiB texts that run the longest chains of detectors before they are decided.
static void BM_oneLine_64KiB(benchmark::State &state) { inspectText(state, repeatedTo("word another ", analysed)); }
static void BM_token_64KiB(benchmark::State &state) { inspectText(state, repeatedTo("plain-token_", analysed)); }
static void BM_shellScript_64KiB(benchmark::State &state)
{
    inspectText(state, wholeUnitsTo("git status\nnpm run build -- --watch\n# step\n", analysed));
}
static void BM_jsonLike_64KiB(benchmark::State &state)
{
    QString text = jsonObject(analysed);
    text.insert(text.size() / 2, u' '); // breaks one member: parse fails, the shape test decides
    text.replace(text.size() / 2 + 1, 1, "x");
    inspectText(state, text);
}

// Beyond the analysis limit.
static void BM_json_1MiB(benchmark::State &state) { inspectText(state, jsonObject(benchSize<qsizetype>(1 << 20, 100'000))); }
static void BM_json_10MB(benchmark::State &state) { inspectText(state, jsonObject(benchSize<qsizetype>(10'000'000, 2'000'000))); }
static void BM_plainText_10MB(benchmark::State &state) { inspectText(state, proseText(benchSize<qsizetype>(10'000'000, 200'000))); }

BENCHMARK(BM_json_64KiB);
BENCHMARK(BM_jwt_16KiB);
BENCHMARK(BM_url_8KiB);
BENCHMARK(BM_base64_64KiB);
BENCHMARK(BM_timestamp);
BENCHMARK(BM_color);
BENCHMARK(BM_uuid);
BENCHMARK(BM_email);
BENCHMARK(BM_filePath_1KiB);
BENCHMARK(BM_code_64KiB);
BENCHMARK(BM_plainText_64KiB);
BENCHMARK(BM_oneLine_64KiB);
BENCHMARK(BM_token_64KiB);
BENCHMARK(BM_shellScript_64KiB);
BENCHMARK(BM_jsonLike_64KiB);
BENCHMARK(BM_json_1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_json_10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plainText_10MB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

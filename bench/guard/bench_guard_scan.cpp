// Throughput of the secret scanner over 1 MiB of typical and hostile clipboard texts.
// Every text is ASCII, so its UTF-16 length equals its UTF-8 size.

#include "BenchSmoke.h"

#include "guard/SecretScanner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>

namespace {

const qsizetype fullSize = 1024 * 1024;

qsizetype textSize()
{
    return benchSize<qsizetype>(fullSize, 16 * 1024);
}

// Repeats generated pieces until the text has exactly `size` characters.
template <typename Piece>
QString build(qsizetype size, Piece piece)
{
    QString text;
    text.reserve(size + 1024);
    std::mt19937 random(42);
    while (text.size() < size)
        text += piece(random);
    text.truncate(size);
    return text;
}

QString prose(qsizetype size)
{
    static const QStringList words = {
        "the", "quick", "light", "through", "night", "harbour", "morning", "bright", "people", "thought",
        "river", "garden", "window", "against", "enough", "although", "weather", "letters", "kitchen",
        "a", "of", "and", "to", "in", "was", "she", "he", "they", "walked", "towards", "mountain",
        "secretly", "keys", "passage", "remembered", "quietly", "evening", "straight", "highway",
    };
    return build(size, [&](std::mt19937 &random) {
        QString sentence;
        const int count = 6 + int(random() % 14);
        for (int i = 0; i < count; ++i) {
            QString word = words.at(random() % words.size());
            if (i == 0)
                word[0] = word[0].toUpper();
            sentence += word + (i + 1 < count ? (random() % 9 == 0 ? ", " : " ") : ". ");
        }
        if (random() % 6 == 0)
            sentence += "\n\n";
        return sentence;
    });
}

QString sourceCode(qsizetype size)
{
    return build(size, [](std::mt19937 &random) {
        const QString n = QString::number(random() % 100000);
        return QStringLiteral(
                   "// Loads the settings for connection %1 and retries once on failure.\n"
                   "static int loadSettings_%1(const QString &path, QHash<QString, QVariant> *values)\n"
                   "{\n"
                   "    QFile file(path);\n"
                   "    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {\n"
                   "        qCWarning(lcSettings) << \"cannot open\" << path << file.errorString();\n"
                   "        return -%1;\n"
                   "    }\n"
                   "    const QByteArray contents = file.readAll();\n"
                   "    const auto document = QJsonDocument::fromJson(contents);\n"
                   "    values->insert(QStringLiteral(\"endpoint\"), QUrl(\"https://api.example.com/v2/items/%1\"));\n"
                   "    for (int index = 0; index < document.array().size(); ++index)\n"
                   "        values->insert(QString::number(index), document.array().at(index).toVariant());\n"
                   "    return document.isNull() ? 0 : %1;\n"
                   "}\n\n")
            .arg(n);
    });
}

QString minifiedJSON(qsizetype size)
{
    QString text = QStringLiteral("[");
    text += build(size, [](std::mt19937 &random) {
        const auto hex = [&](int n) {
            QString out;
            for (int i = 0; i < n; ++i)
                out += QLatin1Char("0123456789abcdef"[random() % 16]);
            return out;
        };
        const QString id = QString::number(random() % 1000000);
        return QStringLiteral(R"({"id":%1,"uuid":"%2-%3-%4-%5-%6","name":"Item %1","email":"user%1@example.com",)"
                              R"("tags":["alpha","beta","gamma"],"active":true,"price":%7,)"
                              R"("created":"2024-05-01T12:%8:00Z","url":"https://shop.example.com/p/%1"},)")
            .arg(id, hex(8), hex(4), hex(4), hex(4), hex(12), QString::number(random() % 10000 / 100.0))
            .arg(random() % 60, 2, 10, QLatin1Char('0'));
    });
    text.truncate(size - 1);
    text += QLatin1Char(']');
    return text;
}

QString randomBase64(qsizetype size)
{
    std::mt19937 random(7);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random() & 0xFF);
    const QByteArray encoded = bytes.toBase64();
    // Wrapped at 76 columns, as base64 tools and MIME write it.
    QString text;
    text.reserve(size + size / 76 + 1);
    for (qsizetype i = 0; i < encoded.size() && text.size() < size; i += 76)
        text += QString::fromLatin1(encoded.mid(i, 76)) + QLatin1Char('\n');
    text.truncate(size);
    return text;
}

struct LogWithKeys {
    QString text;
    QStringList keys;
};

LogWithKeys logWithKeys(qsizetype size)
{
    LogWithKeys log;
    log.text = build(size, [](std::mt19937 &random) {
        const QString ms = QString::number(random() % 1000);
        return QStringLiteral("2024-05-01T12:%1:%2.%3Z INFO  [worker-%4] GET /api/v1/orders/%5 200 %6ms "
                              "user=alice@example.com trace=%7\n")
            .arg(random() % 60, 2, 10, QLatin1Char('0'))
            .arg(random() % 60, 2, 10, QLatin1Char('0'))
            .arg(ms)
            .arg(random() % 16)
            .arg(random() % 100000)
            .arg(random() % 900)
            .arg(random() % 0xFFFFFF, 6, 16, QLatin1Char('0'));
    });
    log.keys = {
        QStringLiteral("AKIAIOSFODNN7EXAMPLE"),
        QStringLiteral("ghp_") + QStringLiteral("Q7mXcNQ5KCZUbKZ3sXkZsj5VabcdEFGH1234"),
        QStringLiteral("sk_live_") + QStringLiteral("4eC39HqLyjWDarjtT1zdp7dc"),
        QStringLiteral("xoxb-") + QStringLiteral("1234567890-0987654321-AbCdEfGhIjKlMnOp"),
        QStringLiteral("postgres://orders:Zx8vQ2pLm7@db.internal:5432/orders"),
    };
    // Deep inside the text: a quarter, half, three quarters, near the end, the very end.
    const QList<double> places = {0.25, 0.5, 0.75, 0.97};
    for (int i = int(places.size()) - 1; i >= 0; --i) {
        const qsizetype at = log.text.indexOf(QLatin1Char('\n'), qsizetype(places.at(i) * size)) + 1;
        log.text.insert(at, QStringLiteral("2024-05-01T12:00:00.000Z WARN  leaked ") + log.keys.at(i) + "\n");
    }
    log.text.truncate(size - log.keys.last().size() - 1);
    log.text += QLatin1Char(' ') + log.keys.last();
    return log;
}

void report(benchmark::State &state, qsizetype bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["MiB/s"] =
        benchmark::Counter(double(bytes) / (1024.0 * 1024.0), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MiB"] = double(bytes) / (1024.0 * 1024.0);
}

void scanText(benchmark::State &state, const QString &text)
{
    const SecretScanner &scanner = SecretScanner::shared();
    qsizetype matches = 0;
    for (auto _ : state) {
        const QList<SecretMatch> found = scanner.scan(text);
        matches = found.size();
        benchmark::DoNotOptimize(found.constData());
    }
    state.counters["matches"] = double(matches);
    report(state, text.size());
}

void BM_ScanProse(benchmark::State &state)
{
    scanText(state, prose(textSize()));
}

void BM_ScanSourceCode(benchmark::State &state)
{
    scanText(state, sourceCode(textSize()));
}

void BM_ScanMinifiedJSON(benchmark::State &state)
{
    scanText(state, minifiedJSON(textSize()));
}

void BM_ScanRandomBase64(benchmark::State &state)
{
    scanText(state, randomBase64(textSize()));
}

void BM_ScanLogWithKeys(benchmark::State &state)
{
    const LogWithKeys log = logWithKeys(textSize());
    const SecretScanner &scanner = SecretScanner::shared();
    for (auto _ : state) {
        const QList<SecretMatch> found = scanner.scan(log.text);
        benchmark::DoNotOptimize(found.constData());
        state.PauseTiming();
        // Every buried key must be found, wherever it sits.
        QStringList missing = log.keys;
        for (const SecretMatch &match : found) {
            const QString secret = log.text.sliced(match.range.location, match.range.length);
            missing.removeIf([&](const QString &key) { return key.contains(secret); });
        }
        state.ResumeTiming();
        if (!missing.isEmpty()) {
            state.SkipWithError("a buried key was not found");
            break;
        }
    }
    state.counters["keys"] = double(log.keys.size());
    report(state, log.text.size());
}

} // namespace

BENCHMARK(BM_ScanProse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSourceCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMinifiedJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRandomBase64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLogWithKeys)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

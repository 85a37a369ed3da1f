// One copy's road through the capture service, timed from the poll that sees the change
// to the committed row: read from the (fake) pasteboard, guard preflight, content
// reader, guard decision, classification of the rail, pinyin, sealing of an image and
// the insert with de-duplication, on a real encrypted ClipDatabase.
#include "BenchSmoke.h"

#include "capture/ClipCaptureService.h"
#include "guard/GuardEngine.h"
#include "guard/GuardSettings.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/InMemoryKeyProvider.h"
#include "storage/NewClip.h"

#include "FakePasteboardAccess.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Pipeline
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x17')};
    std::unique_ptr<ClipDatabase> database;
    std::shared_ptr<FakePasteboardAccess> access = std::make_shared<FakePasteboardAccess>();
    QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC);
    std::unique_ptr<ClipCaptureService> service;

    Pipeline()
    {
        database = std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys);
        service = std::make_unique<ClipCaptureService>(*database, GuardSettings::defaults(), access, 500ms, 5000ms,
                                                       [] { return std::optional(QStringLiteral("org.gnome.TextEditor")); },
                                                       [this] { return now; });
    }

    qint64 clipCount() const { return ClipRepository(*database).count(); }
};

QString prose(int approximateChars, quint32 seed)
{
    static const QStringList words = QStringLiteral(
        "the quick brown fox jumps over lazy dog meeting notes tomorrow morning project budget review please "
        "send report before friday afternoon customer feedback release schedule draft version invoice address "
        "const result = await fetch(url) if (!ok) return; SELECT id FROM users WHERE active = 1")
                                         .split(u' ');
    QRandomGenerator random(seed);
    QString text;
    text.reserve(approximateChars + 32);
    int column = 0;
    while (text.size() < approximateChars) {
        const QString &word = words.at(random.bounded(words.size()));
        text += word;
        column += word.size() + 1;
        if (column > 72) {
            text += u'\n';
            column = 0;
        } else {
            text += u' ';
        }
    }
    text.truncate(approximateChars);
    return text;
}

// A photo-like picture: smooth gradients with some noise, so PNG cannot squeeze it away.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(16));
            line[x] = qRgb((x * 255 / width + noise) & 0xff, (y * 255 / height + noise) & 0xff,
                           ((x + y) * 127 / (width + height) + noise) & 0xff);
        }
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

quint32 crc32Of(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The same picture with a text chunk after the header: other bytes, so no duplicate.
QByteArray withTag(const QByteArray &png, int n)
{
    const QByteArray body = QByteArray("tEXtComment") + '\0' + QByteArray::number(n);
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(body.size() - 4), chunk.data());
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32Of(body), crc.data());
    chunk += crc;
    const qsizetype afterHeader = 8 + 4 + 4 + 13 + 4; // signature and IHDR
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

// Times poll() only; `prepare(i)` puts the i-th copy on the pasteboard beforehand.
template <typename Prepare>
void runPipeline(benchmark::State &state, Prepare prepare, double goalMs)
{
    Pipeline pipeline;
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        prepare(*pipeline.access, n++);
        pipeline.now = pipeline.now.addSecs(1);
        const auto start = std::chrono::steady_clock::now();
        pipeline.service->monitor().poll();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        ms.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    }
    if (pipeline.clipCount() != n) {
        state.SkipWithError("not every copy was stored");
        return;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    state.counters["goal_ms"] = goalMs;
}

void BM_CaptureText1KB(benchmark::State &state)
{
    const QString base = prose(1024, 1);
    runPipeline(state, [&](FakePasteboardAccess &access, int n) { access.copyText(QString::number(n) + base.mid(8)); },
                5.0);
    state.SetBytesProcessed(state.iterations() * 1024 * 2);
}

void BM_CaptureText1MB(benchmark::State &state)
{
    const QString base = prose(1024 * 1024, 2);
    runPipeline(state,
                [&](FakePasteboardAccess &access, int n) { access.copyText(QString::number(n) + base.mid(8)); }, 50.0);
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 2);
}

// A 1 KB text with a cloud key: the guard masks it and logs the catch.
void BM_CaptureSecret1KB(benchmark::State &state)
{
    const QString base = prose(1000, 3);
    const QString key = QStringLiteral("AKIA") + QStringLiteral("Q7RZ3XKW5MBN2TLE");
    runPipeline(state,
                [&](FakePasteboardAccess &access, int n) {
                    access.copyText(QString::number(n) + base.mid(8, 500) + key + base.mid(508));
                },
                5.0);
}

void BM_CaptureImage4MPFromPNG(benchmark::State &state)
{
    const int side = benchSize(2048, 256);
    const QByteArray png = encoded(picture(side, side), "png");
    state.counters["png_MB"] = double(png.size()) / (1024.0 * 1024.0);
    runPipeline(state,
                [&](FakePasteboardAccess &access, int n) {
                    access.copy({QStringLiteral("public.png")}, std::nullopt,
                                {{QStringLiteral("public.png"), withTag(png, n)}});
                },
                150.0);
}

// TIFF is decoded and encoded again as PNG before it is sealed.
void BM_CaptureImage4MPFromTIFF(benchmark::State &state)
{
    const int side = benchSize(2048, 256);
    const QImage image = picture(side, side);
    runPipeline(state,
                [&](FakePasteboardAccess &access, int n) {
                    QImage variant = image;
                    variant.setPixel(0, 0, qRgb(n & 0xff, (n >> 8) & 0xff, 7));
                    access.copy({QStringLiteral("public.tiff")}, std::nullopt,
                                {{QStringLiteral("public.tiff"), encoded(variant, "tiff")}});
                },
                150.0);
}

// Where the 1 MB text's time goes: the guard's decision alone, and the store's insert
// (row, rail, pinyin, both full-text indexes, encrypted pages) alone.
void BM_Part1MBGuard(benchmark::State &state)
{
    Pipeline pipeline;
    const QString base = prose(1024 * 1024, 2);
    const GuardEngine engine = pipeline.service->makeEngine();
    const GuardInput input{{QStringLiteral("public.utf8-plain-text")}, base, QStringLiteral("org.gnome.TextEditor"),
                           QStringLiteral("text")};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(engine.evaluate(input, pipeline.now));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_Part1MBInsert(benchmark::State &state)
{
    Pipeline pipeline;
    const QString base = prose(1024 * 1024, 2);
    const ClipRepository repository(*pipeline.database);
    int n = 0;
    for (auto _ : state) {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = QString::number(n++) + base.mid(8);
        pipeline.now = pipeline.now.addSecs(1);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(repository.insert(clip, pipeline.now, true));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The pipeline logs each stored clip; the figures are what matters here.
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.info=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const int texts = benchSize(200, 3);
    const int large = benchSize(40, 2);
    const int images = benchSize(20, 2);
    benchmark::RegisterBenchmark("capture/text_1KB", BM_CaptureText1KB)
        ->Iterations(texts)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/secret_text_1KB", BM_CaptureSecret1KB)
        ->Iterations(texts)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/text_1MB", BM_CaptureText1MB)
        ->Iterations(large)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/breakdown/guard_1MB", BM_Part1MBGuard)
        ->Iterations(large)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/breakdown/insert_1MB", BM_Part1MBInsert)
        ->Iterations(large)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/image_4MP_png", BM_CaptureImage4MPFromPNG)
        ->Iterations(images)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/image_4MP_tiff", BM_CaptureImage4MPFromTIFF)
        ->Iterations(images)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

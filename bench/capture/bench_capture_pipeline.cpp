// One copy's road through the capture service, timed from the poll that sees the change
// to the committed row: read from the (fake) pasteboard, guard preflight, content
// reader, guard decision, classification of the rail, pinyin, sealing of an image and
// the insert with de-duplication, on a real encrypted ClipDatabase.
#include "BenchLatency.h"
#include "BenchSmoke.h"

#include "capture/ClipCaptureService.h"
#include "guard/GuardEngine.h"
#include "guard/GuardSettings.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/InMemoryKeyProvider.h"
#include "storage/NewClip.h"

#include "FakeClock.h"
#include "FakePasteboardAccess.h"
#include "TestImages.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

struct Pipeline
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x17')};
    std::unique_ptr<ClipDatabase> database;
    std::shared_ptr<FakePasteboardAccess> access = std::make_shared<FakePasteboardAccess>();
    FakeClock clock{QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC)};
    std::unique_ptr<ClipCaptureService> service;

    Pipeline()
    {
        database = std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
        service = std::make_unique<ClipCaptureService>(*database, GuardSettings::defaults(), access, 500ms, 5000ms,
                                                       [] { return std::optional(QStringLiteral("org.gnome.TextEditor")); },
                                                       clock);
        waitForCapture(); // the excluded apps are seeded
    }

    qint64 clipCount() const { return ClipRepository(*database).count(); }

    // One poll, and the wait until the capture thread has stored what it saw.
    void pollAndStore()
    {
        service->monitor().poll();
        waitForCapture();
    }

    void waitForCapture()
    {
        while (!service->isIdle())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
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

// The same picture with a text chunk after the header: other bytes, so no duplicate.
QByteArray withTag(const QByteArray &png, int n)
{
    const QByteArray chunk = pngChunk("tEXt", QByteArray("Comment") + '\0' + QByteArray::number(n));
    const qsizetype afterHeader = 8 + 4 + 4 + 13 + 4; // signature and IHDR
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

// Times poll() only; `prepare(i)` puts the i-th copy on the pasteboard beforehand.
template <typename Prepare>
void runPipeline(benchmark::State &state, Prepare prepare, double goalMs)
{
    Pipeline pipeline;
    int n = 0;
    timedIterations(
        state,
        [&] {
            prepare(*pipeline.access, n++);
            pipeline.clock.advance(std::chrono::seconds(1));
        },
        [&] { pipeline.pollAndStore(); });
    if (pipeline.clipCount() != n) {
        state.SkipWithError("not every copy was stored");
        return;
    }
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
    const QByteArray png = encodeImage(picture(side, side), "png");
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
                                {{QStringLiteral("public.tiff"), encodeImage(variant, "tiff")}});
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
    timedIterations(state, [&] { benchmark::DoNotOptimize(engine.evaluate(input, pipeline.clock.now())); });
}

void BM_Part1MBInsert(benchmark::State &state)
{
    Pipeline pipeline;
    const QString base = prose(1024 * 1024, 2);
    const ClipRepository repository(*pipeline.database);
    int n = 0;
    NewClip clip;
    clip.kind = QStringLiteral("text");
    timedIterations(
        state,
        [&] {
            clip.text = QString::number(n++) + base.mid(8);
            pipeline.clock.advance(std::chrono::seconds(1));
        },
        [&] { benchmark::DoNotOptimize(repository.insert(clip, pipeline.clock.now(), true)); });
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

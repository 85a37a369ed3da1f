// One copy's road through the capture service, timed from the poll that sees the change
// to the committed row: read from the (fake) pasteboard, guard preflight, content
// reader, guard decision, classification of the rail, pinyin, sealing of an image and
// the insert with de-duplication, on a real encrypted ClipDatabase.
#include "BenchLatency.h"
#include "BenchSmoke.h"
#include "ProcessMemory.h"

#include "capture/ClipCaptureService.h"
#include "capture/PngDataCheck.h"
#include "guard/GuardDecision.h"
#include "guard/GuardEngine.h"
#include "guard/GuardInput.h"
#include "display/ClipItem.h"
#include "guard/GuardSettings.h"
#include "storage/ClipDatabase.h"
#include "store/ClipStore.h"
#include "records/ClipRail.h"
#include "storage/ClipRepository.h"
#include "storage/InMemoryKeyProvider.h"
#include "records/NewClip.h"
#include "storage/database/Connection.h"
#include "storage/database/Row.h"

#include "FakeClock.h"
#include "FakePasteboardAccess.h"
#include "TestImages.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <malloc.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

struct Pipeline
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x17')};
    std::unique_ptr<ClipDatabase> database;
    std::unique_ptr<ClipStore> store;
    std::shared_ptr<FakePasteboardAccess> access = std::make_shared<FakePasteboardAccess>();
    FakeClock clock{QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC)};
    std::unique_ptr<ClipCaptureService> service;

    Pipeline()
    {
        database = std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
        store = std::make_unique<ClipStore>(*database);
        service = std::make_unique<ClipCaptureService>(*store, GuardSettings::defaults(), access, 500ms, 5000ms,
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

// The part of the PNG capture above that makes sure its image data is whole: the rows
// inflated and walked, never held.
void BM_PartPNGWholeCheck4MP(benchmark::State &state)
{
    const int side = benchSize(2048, 256);
    const QByteArray png = encodeImage(picture(side, side), "png");
    bool whole = true;
    timedIterations(state, [&] { whole = whole && PngDataCheck::isWhole(png, qint64(1) << 31); });
    if (!whole)
        state.SkipWithError("the picture was not found whole");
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

void BM_CaptureText3_9MB(benchmark::State &state)
{
    const qsizetype size = benchSize<qsizetype>(3900 * 1024, 4096);
    const QString base = prose(int(size), 4);
    runPipeline(state, [&](FakePasteboardAccess &access, int n) { access.copyText(QString::number(n) + base.mid(8)); },
                390.0);
}

// The large copy that sets the speed to beat: 10 MB of text read, judged and stored.
void BM_CaptureText10MB(benchmark::State &state)
{
    const qsizetype size = benchSize<qsizetype>(10 * 1000 * 1000, 4096);
    const QString base = prose(int(size), 5);
    runPipeline(state, [&](FakePasteboardAccess &access, int n) { access.copyText(QString::number(n) + base.mid(8)); },
                370.0);
}

// What a large copy leaves behind must be what the pipeline's parts say on their own: the
// whole text, the guard's outcome and masked preview, the content hash of its fields,
// the rail of its classification, and the search indexes' answers for the words at its end. Fails when anything differs.
void BM_CheckLargeCopies(benchmark::State &state)
{
    const int megabyte = benchSize(1024 * 1024, 64 * 1024);
    const QString ending = QStringLiteral(" zanzibar quokka");
    const QString key = QStringLiteral(" AKIA") + QStringLiteral("Q7RZ3XKW5MBN2TLE ");
    const QString code = u'[' + QStringLiteral("{\"id\": 17, \"name\": \"walrus\"}, ").repeated(megabyte / 32)
                         + QStringLiteral("{\"note\": \"zanzibar quokka\"}]");
    const QList<std::pair<const char *, QString>> inputs = {
        {"prose_1MB", prose(megabyte, 6) + ending},
        {"prose_3_9MB", prose(megabyte * 39 / 10, 7) + ending},
        {"json_1MB", code},
        {"secret_near_end_1MB", prose(megabyte, 8) + key + ending},
    };
    for (auto _ : state) {
        for (const auto &[name, text] : inputs) {
            Pipeline pipeline;
            pipeline.access->copyText(text);
            const GuardInput input{pipeline.access->currentTypes, text, QStringLiteral("org.gnome.TextEditor"),
                                   QStringLiteral("text")};
            const GuardDecision decision = pipeline.service->makeEngine().evaluate(input, pipeline.clock.now());
            pipeline.pollAndStore();
            // The list holds a long text only as its head: each clip is read whole by id.
            const ClipRepository repository(*pipeline.database);
            QList<ClipRecord> stored = repository.recentClips(2);
            for (ClipRecord &record : stored)
                record = repository.record(*record.id).value_or(record);
            const auto fail = [&](const char *what) {
                state.SkipWithError(QStringLiteral("%1: %2").arg(QLatin1String(name), QLatin1String(what)).toUtf8().constData());
            };
            if (decision.kind == GuardDecision::Case::drop) {
                if (!stored.isEmpty())
                    return fail("a dropped copy was stored");
                continue;
            }
            if (stored.size() != 1 || stored.first().text != text)
                return fail("the text was not stored whole");
            const ClipRecord &record = stored.first();
            const bool sensitive = decision.kind != GuardDecision::Case::store;
            if (record.sensitive != sensitive
                || record.expiresAt.has_value() != (decision.kind == GuardDecision::Case::storeSensitive))
                return fail("the guard's outcome differs");
            if (sensitive) {
                const SensitiveSummary summary = ClipCaptureService::sensitiveSummary(text, decision.matches);
                if (record.maskedPreview != summary.maskedPreview || record.guardRule != summary.ruleID)
                    return fail("the masked preview differs");
            }
            NewClip fields;
            fields.kind = record.kind;
            fields.text = text;
            if (record.contentHash != fields.contentHash())
                return fail("the content hash differs from the stored fields'");
            const std::optional<ClipRail> rail = ClipRail::railFor(record.kind, record.text, record.isGuarded(),
                                                                   pipeline.clock.now(), pipeline.clock.timeZone());
            const qint64 id = *record.id;
            const auto query = [&](const QString &sql, const QList<DatabaseValue> &arguments) {
                return pipeline.database->pool().read([&](Connection &db) { return db.fetchText(sql, arguments); });
            };
            if (query(QStringLiteral("SELECT rail FROM clip WHERE id = ?"), {id})
                != (rail ? std::optional(rail->rawValue()) : std::nullopt))
                return fail("the rail differs from the classification");
            const std::optional<QString> expectedHit = sensitive ? std::nullopt : std::optional(QString::number(id));
            if (query(QStringLiteral("SELECT group_concat(rowid) FROM clip_fts WHERE clip_fts MATCH ?"), {QStringLiteral("quokka")})
                    != expectedHit
                || query(QStringLiteral("SELECT group_concat(rowid) FROM clip_tri WHERE clip_tri MATCH ?"),
                         {QStringLiteral("\"zibar quo\"")})
                       != expectedHit)
                return fail("the search indexes answer otherwise");
        }
    }
}

// Resident memory while a 50 MB text is captured and stored (peak), and once it is among
// the clips with the display items built from the newest clips as the panel builds them
// (steady). The text must come back whole and be found by the words at its end.
void BM_Memory50MB(benchmark::State &state)
{
    const qsizetype chars = benchSize<qsizetype>(50 * 1024 * 1024, 256 * 1024);
    Pipeline pipeline;
    const QString ending = QStringLiteral(" zanzibar quokka");
    for (auto _ : state) {
        pipeline.access->copyText(prose(int(chars - ending.size()), 5) + ending);
        malloc_trim(0);
        const double before = statusMiB("VmRSS");
        resetPeakMemory();
        pipeline.pollAndStore();
        const double peak = statusMiB("VmHWM");
        pipeline.access->copyText(QStringLiteral("something else"));

        QList<ClipItem> items;
        for (const ClipRecord &record : ClipRepository(*pipeline.database).recentClips(200)) {
            if (std::optional<ClipItem> item = ClipItem::make(record, std::nullopt, true, pipeline.clock.now()))
                items.append(std::move(*item));
        }
        malloc_trim(0);
        const double steady = statusMiB("VmRSS");
        state.counters["before_MB"] = before;
        state.counters["peak_MB"] = peak;
        state.counters["steady_MB"] = steady;
        state.counters["goal_MB"] = 100;

        // The list holds a long text only as its head: the clip is read whole by id.
        const ClipRepository repository(*pipeline.database);
        const QList<ClipRecord> listed = repository.recentClips(1);
        const std::optional<ClipRecord> stored = listed.size() == 1 ? repository.record(*listed.first().id) : std::nullopt;
        if (items.size() != 1 || !stored || !stored->text || stored->text->size() != chars
            || !stored->text->endsWith(ending)) {
            state.SkipWithError("the text was not stored whole");
            return;
        }
        const qint64 id = *stored->id;
        const QList<qint64> found = pipeline.database->pool().read([](Connection &db) {
            return db.fetchAll(QStringLiteral("SELECT rowid FROM clip_fts WHERE clip_fts MATCH 'quokka'"), {},
                               [](const Row &row) { return row.int64(0); });
        });
        if (found != QList<qint64>{id}) {
            state.SkipWithError("the text is not found by its last word");
            return;
        }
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
    benchmark::RegisterBenchmark("capture/breakdown/png_whole_check_4MP", BM_PartPNGWholeCheck4MP)
        ->Iterations(images)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/image_4MP_tiff", BM_CaptureImage4MPFromTIFF)
        ->Iterations(images)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/text_3_9MB", BM_CaptureText3_9MB)
        ->Iterations(benchSize(10, 2))->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/text_10MB", BM_CaptureText10MB)
        ->Iterations(benchSize(5, 2))->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/check/large_copies", BM_CheckLargeCopies)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/memory_text_50MB", BM_Memory50MB)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

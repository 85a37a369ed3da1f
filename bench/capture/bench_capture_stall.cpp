// How late the GUI thread's timers fire while capture works: a probe timer asks to fire
// every millisecond and records its worst lateness while one copy (or one purge) is
// handled, first the way the program does it (on the capture thread), then on the GUI
// thread itself, as before. Both figures come from one run: worst_late_ms and
// sync_worst_late_ms. The goal is a GUI thread never late by more than 4 ms.
#include "BenchSmoke.h"
#include "StallProbe.h"

#include "capture/ClipCaptureService.h"
#include "capture/ClipboardMonitor.h"
#include "capture/PasteboardReadError.h"
#include "guard/GuardSettings.h"
#include "storage/ClipDatabase.h"
#include "store/ClipStore.h"
#include "storage/ClipRepository.h"
#include "storage/InMemoryKeyProvider.h"
#include "records/NewClip.h"
#include "storage/database/Connection.h"

#include "FakeClock.h"
#include "FakePasteboardAccess.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The GUI thread's own CPU time during the last measurement: what it did itself, beside
// how long it waited for a processor on a busy machine.
double lastGuiCpuMs = 0;

template <typename Trigger, typename Done>
double worstLateness(Trigger trigger, Done done)
{
    return StallProbe::around(trigger, done, lastGuiCpuMs);
}

struct Capture
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x29')};
    FakeClock clock{QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC)};
    std::unique_ptr<ClipDatabase> database;
    std::unique_ptr<ClipStore> store;
    std::shared_ptr<FakePasteboardAccess> access = std::make_shared<FakePasteboardAccess>();
    std::unique_ptr<ClipCaptureService> service;
    // The old way: the same steps, run inside the GUI thread's poll.
    std::unique_ptr<ClipboardMonitor> synchronous;

    Capture()
    {
        database = std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
        store = std::make_unique<ClipStore>(*database);
        service = std::make_unique<ClipCaptureService>(*store, GuardSettings::defaults(), access, 500ms, 5000ms,
                                                       [] { return std::optional(QStringLiteral("org.gnome.TextEditor")); },
                                                       clock);
        ClipCaptureService *s = service.get();
        synchronous = std::make_unique<ClipboardMonitor>(
            access, 500ms, [] { return std::optional(QStringLiteral("org.gnome.TextEditor")); },
            [s](const QStringList &types, const std::optional<QString> &source) { return s->preflight(types, source); },
            [s](const QString &reason, const std::optional<QString> &source) { s->handleSkip(reason, source); },
            [s](const CapturedClip &clip) { s->handleCapturedClip(clip); }, clock);
        worstLateness([] {}, [this] { return service->isIdle(); });
    }

    // One copy, put on the pasteboard by `copy`, through each path.
    template <typename Copy>
    void measure(benchmark::State &state, Copy copy)
    {
        double async = 0;
        double sync = 0;
        double asyncGuiCpu = 0;
        for (auto _ : state) {
            clock.advance(1s);
            copy(1);
            async = std::max(async, worstLateness([this] { service->monitor().poll(); },
                                                  [this] { return service->isIdle(); }));
            asyncGuiCpu = std::max(asyncGuiCpu, lastGuiCpuMs);
            clock.advance(1s);
            copy(2);
            sync = std::max(sync, worstLateness([this] { synchronous->poll(); }, [] { return true; }));
        }
        report(state, async, sync, asyncGuiCpu);
    }

    static void report(benchmark::State &state, double async, double sync, double asyncGuiCpu)
    {
        state.counters["worst_late_ms"] = async;
        state.counters["gui_cpu_ms"] = asyncGuiCpu;
        state.counters["sync_worst_late_ms"] = sync;
        state.counters["goal_ms"] = 4;
    }
};

QString text(qsizetype size, int variant)
{
    QString result;
    result.reserve(size + 64);
    const QString line = QStringLiteral("variant %1 log line %2 with some words in it\n");
    for (int i = 0; result.size() < size; ++i)
        result += line.arg(variant).arg(i);
    return result;
}

// Nothing to do for a second: how late the probe fires on this machine anyway (a loaded
// machine delays every thread; the figures above are to be read against this one).
void BM_IdleBaseline(benchmark::State &state)
{
    const qint64 span = benchSize(1000, 20);
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        worst = std::max(worst, worstLateness([&] { elapsed.start(); }, [&] { return elapsed.elapsed() >= span; }));
    }
    state.counters["worst_late_ms"] = worst;
    state.counters["gui_cpu_ms"] = lastGuiCpuMs;
}

void BM_Copy1MB(benchmark::State &state)
{
    Capture capture;
    const qsizetype size = benchSize<qsizetype>(1024 * 1024, 64 * 1024);
    capture.measure(state, [&](int variant) { capture.access->copyText(text(size, variant)); });
}

void BM_Copy50MB(benchmark::State &state)
{
    Capture capture;
    const qsizetype size = benchSize<qsizetype>(50 * 1024 * 1024, 256 * 1024);
    capture.measure(state, [&](int variant) { capture.access->copyText(text(size, variant)); });
}

// HTML only, no plain text: 96 KB of tags that are never closed.
void BM_CopyUnclosedHTML96KB(benchmark::State &state)
{
    Capture capture;
    const int tags = benchSize(96 * 1024 / 3, 1024);
    capture.measure(state, [&](int variant) {
        const QByteArray html = QByteArray("<b>").repeated(tags) + "end " + QByteArray::number(variant);
        capture.access->copy({QStringLiteral("public.html")}, std::nullopt, {{QStringLiteral("public.html"), html}});
    });
}

// The owner announces a change and then never answers; the read gives up after its
// response timeout.
void BM_OwnerThatNeverAnswers(benchmark::State &state)
{
    Capture capture;
    const auto timeout = benchSize(2000ms, 20ms);
    capture.access->beforeRead = [timeout](const QString &read) {
        if (read == u"types") {
            std::this_thread::sleep_for(timeout);
            throw PasteboardReadError{PasteboardReadError::Case::timedOut};
        }
    };
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*=false"));
    capture.measure(state, [&](int variant) { capture.access->copyText(QStringLiteral("never %1").arg(variant)); });
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.info=false"));
}

// A purge of an expired secret whose checkpoint meets a reader that holds a long read.
void BM_DeleteMeetingALongRead(benchmark::State &state)
{
    Capture capture;
    const auto hold = benchSize(2000ms, 20ms);
    const ClipRepository repository(*capture.database);
    auto expiredSecret = [&] {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = QStringLiteral("expired secret %1").arg(capture.clock.now().toSecsSinceEpoch());
        clip.sensitive = true;
        clip.expiresAt = capture.clock.now();
        repository.insert(clip, capture.clock.now(), false);
        capture.clock.advance(1s);
    };
    std::atomic<bool> reading = false;
    auto longRead = [&] {
        reading = true;
        return std::thread([&] {
            capture.database->pool().read([&](Connection &connection) {
                connection.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip"));
                std::this_thread::sleep_for(hold);
            });
            reading = false;
        });
    };
    double async = 0;
    double sync = 0;
    double asyncGuiCpu = 0;
    for (auto _ : state) {
        expiredSecret();
        std::thread reader = longRead();
        async = std::max(async, worstLateness([&] { capture.service->runMaintenance(capture.clock.now()); },
                                              [&] { return capture.service->isIdle() && !reading; }));
        asyncGuiCpu = std::max(asyncGuiCpu, lastGuiCpuMs);
        reader.join();
        expiredSecret();
        reader = longRead();
        sync = std::max(sync, worstLateness([&] { repository.purgeExpired(capture.clock.now()); },
                                            [&] { return !reading; }));
        reader.join();
    }
    Capture::report(state, async, sync, asyncGuiCpu);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvane.*.info=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    for (auto [name, function] : {std::pair{"stall/idle_baseline", &BM_IdleBaseline},
                                  std::pair{"stall/copy_1MB", &BM_Copy1MB},
                                  std::pair{"stall/copy_50MB", &BM_Copy50MB},
                                  std::pair{"stall/copy_html_unclosed_96KB", &BM_CopyUnclosedHTML96KB},
                                  std::pair{"stall/owner_never_answers", &BM_OwnerThatNeverAnswers},
                                  std::pair{"stall/delete_meets_long_read", &BM_DeleteMeetingALongRead}})
        benchmark::RegisterBenchmark(name, function)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

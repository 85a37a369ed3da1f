// The built program's cost per copy over a small and a large history, its panel hidden:
// the CPU time of the whole program for each copy (made once the one before was
// stored, as a fast typist or a script does), and the CPU it still uses once the copies
// have stopped (measured from 1 s to 3 s after the last one was stored); its
// resident memory 5 s after each of five copies of 10 MB and one of 50 MB was stored
// (and the most it had), and 5 s after 30,000 small ones; and how soon its panel shows
// while a 10 MB copy is being stored.
// Needs the X display and the keyring of scripts/with-services.sh; QUORVANE_BENCH_PROGRAM
// names another build of the program to measure.
#include "BenchSmoke.h"
#include "ProgramHome.h"
#include "QtBenchmarkMain.h"

#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>

namespace {

template <int size>
struct Home : ProgramHome
{
    Home() : ProgramHome(benchSize(size, 200)) {}
};

// Another build of the program may be measured against this one in the same run.
QString programPath()
{
    return qEnvironmentVariable("QUORVANE_BENCH_PROGRAM", QStringLiteral(QUORVANE_PROGRAM));
}

// Starts the program and the owner that copies each line it is given; true once the
// owner's first text is stored, before any measured copy.
bool startWithOwner(const ProgramHome &home, QProcess &program, ProgramLog &log, QProcess &owner)
{
    program.setProcessEnvironment(home.environment());
    program.start(programPath(), {});
    owner.setProcessEnvironment(home.environment());
    // It says every line it takes; unread, that would fill its pipe and stop it.
    owner.setStandardOutputFile(QProcess::nullDevice());
    if (!log.waitFor("capture running"))
        return false;
    owner.start(QStringLiteral(QUORVANE_CLIPBOARD_OWNER), {QStringLiteral("lines")});
    return log.waitFor("stored kind=");
}

template <int size>
void BM_CopyCost(benchmark::State &state)
{
    if (servicesMissing(state))
        return;
    Home<size> &home = benchFixture<Home<size>>();
    const int copies = benchSize(400, 5);
    for (auto _ : state) {
        QProcess program;
        ProgramLog log(program);
        QProcess owner;
        bool ok = startWithOwner(home, program, log, owner);
        const double cpuBefore = processCpuMilliseconds(program.processId());
        QElapsedTimer wall;
        wall.start();
        for (int i = 1; ok && i <= copies; ++i) {
            owner.write(QStringLiteral("copy %1 of %2, made at %3\n").arg(i).arg(copies).arg(wall.nsecsElapsed()).toUtf8());
            owner.waitForBytesWritten(10000);
            ok = log.waitFor("stored kind=", i + 1);
        }
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        const double cpuCopies = processCpuMilliseconds(program.processId()) - cpuBefore;
        QThread::msleep(1000);
        const double idleStart = processCpuMilliseconds(program.processId());
        QThread::msleep(2000);
        const double idle = processCpuMilliseconds(program.processId()) - idleStart;
        state.SetIterationTime(wallMs / 1000.0);
        if (!ok) {
            std::fprintf(stderr, "%s\n", log.seen().constData());
            state.SkipWithError("a copy was not stored");
        }
        state.counters["cpu_ms_per_copy"] = cpuCopies / copies;
        state.counters["wall_ms_per_copy"] = wallMs / copies;
        state.counters["idle_cpu_pct"] = idle / 2000.0 * 100.0;
        state.counters["clips"] = double(home.clips);
        owner.closeWriteChannel();
        owner.waitForFinished(10000);
        ::kill(program.processId(), SIGTERM);
        program.waitForFinished(30000);
    }
}
BENCHMARK(BM_CopyCost<1'000>)->Name("BM_CopyCost/1000")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_CopyCost<100'000>)->Name("BM_CopyCost/100000")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A history for the copies of `mb` MB alone: the newest clips, which the program keeps,
// would otherwise hold another benchmark's copies when it starts.
template <int mb>
struct LargeCopyHome : ProgramHome
{
    LargeCopyHome() : ProgramHome(benchSize(1'000, 200)) {}
};

// Copies of `range(0)` MB (10 or 50), `range(1)` of them, each text its own: resident memory
// before them, 5 s after each was stored and the most the program had by then. The
// goal is at most the idle figure plus twice the copy's size (goal_mb).
void BM_LargeCopyMemory(benchmark::State &state)
{
    if (servicesMissing(state))
        return;
    ProgramHome &home = state.range(0) == 50 ? static_cast<ProgramHome &>(benchFixture<LargeCopyHome<50>>())
                                             : benchFixture<LargeCopyHome<10>>();
    const qsizetype size = benchSize<qsizetype>(state.range(0) * 1'000'000, 100'000);
    const int copies = int(state.range(1));
    const int settleMs = benchSize(5000, 100);
    for (auto _ : state) {
        QProcess program;
        ProgramLog log(program);
        QProcess owner;
        bool ok = startWithOwner(home, program, log, owner);
        QThread::msleep(settleMs);
        const double idle = residentMegabytes(program.processId());
        QList<double> after;
        for (int i = 1; ok && i <= copies; ++i) {
            // Words of a few letters.
            QByteArray text;
            text.reserve(size + 1);
            for (qsizetype n = 0; text.size() < size; ++n)
                text += QByteArray::number(n * 7919 + i, 36) + ' ';
            owner.write(text + '\n');
            while (owner.bytesToWrite() > 0 && owner.waitForBytesWritten(30000)) {
            }
            ok = log.waitFor("stored kind=", i + 1);
            QThread::msleep(settleMs);
            after.append(residentMegabytes(program.processId()));
        }
        const double peak = residentMegabytes(program.processId(), "VmHWM");
        if (!ok) {
            std::fprintf(stderr, "%s\n", log.seen().right(4000).constData());
            state.SkipWithError("a large copy was not stored");
        } else {
            state.counters["idle_mb"] = idle;
            state.counters["after_1_mb"] = after.first();
            state.counters["after_last_mb"] = after.last();
            state.counters["peak_mb"] = peak;
            state.counters["goal_mb"] = idle + 2 * double(size) / 1e6;
            state.counters["copy_mb"] = double(size) / 1e6;
        }
        owner.closeWriteChannel();
        owner.waitForFinished(10000);
        ::kill(program.processId(), SIGTERM);
        program.waitForFinished(30000);
    }
}
BENCHMARK(BM_LargeCopyMemory)->ArgNames({"mb", "copies"})->Args({10, 5})->Args({50, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// Asks the running program for its panel by a second start, as a desktop shortcut
// would; the time until the panel's window is visible in ms, or -1 when it never shows.
double showPanelMs(const ProgramHome &home)
{
    QElapsedTimer clock;
    clock.start();
    QProcess second;
    second.setProcessEnvironment(home.environment());
    second.start(programPath(), {});
    second.waitForFinished(30000);
    const QStringList visiblePanel = {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                      QStringLiteral("^Quorvane$")};
    while (clock.elapsed() < 30000) {
        QProcess search;
        search.setProcessEnvironment(home.environment());
        search.start(QStringLiteral("xdotool"), visiblePanel);
        if (search.waitForFinished(10000) && search.exitCode() == 0)
            return double(clock.nsecsElapsed()) / 1e6;
        QThread::msleep(10);
    }
    return -1;
}

// The panel shown with nothing being stored (quiet_ms), and a second after a 10 MB copy
// was handed to the clipboard, while the program reads and stores it (during_copy_ms;
// the full-text indexes take seconds over it). copy_still_storing is 1 when the copy's
// "stored" line came only after the panel showed, so the two did overlap.
void BM_PanelDuringLargeCopy(benchmark::State &state)
{
    if (servicesMissing(state))
        return;
    Home<1'000> &home = benchFixture<Home<1'000>>();
    const qsizetype size = benchSize<qsizetype>(10'000'000, 100'000);
    for (auto _ : state) {
        double quiet = -1;
        double during = -1;
        bool overlapped = false;
        bool ok = true;
        for (const bool withCopy : {false, true}) {
            QProcess program;
            ProgramLog log(program);
            QProcess owner;
            ok = ok && startWithOwner(home, program, log, owner);
            if (ok && withCopy) {
                QByteArray text;
                text.reserve(size + 1);
                for (qsizetype n = 0; text.size() < size; ++n)
                    text += QByteArray::number(n * 7919, 36) + ' ';
                owner.write(text + '\n');
                while (owner.bytesToWrite() > 0 && owner.waitForBytesWritten(30000)) {
                }
                QThread::msleep(1000);
            }
            const double shown = ok ? showPanelMs(home) : -1;
            if (withCopy) {
                during = shown;
                overlapped = !log.waitFor("stored kind=", 2, 0);
                ok = ok && log.waitFor("stored kind=", 2);
            } else {
                quiet = shown;
            }
            ok = ok && shown >= 0;
            owner.closeWriteChannel();
            owner.waitForFinished(10000);
            ::kill(program.processId(), SIGTERM);
            program.waitForFinished(30000);
        }
        if (!ok) {
            state.SkipWithError("the panel did not show, or the copy was not stored");
        } else {
            state.counters["quiet_ms"] = quiet;
            state.counters["during_copy_ms"] = during;
            state.counters["copy_still_storing"] = overlapped ? 1 : 0;
        }
    }
}
BENCHMARK(BM_PanelDuringLargeCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

// A history of its own: the copies below add to it.
struct SmallCopiesHome : ProgramHome
{
    SmallCopiesHome() : ProgramHome(benchSize(1'000, 200)) {}
};

// Resident memory after many small copies, against the idle figure of the program
// started again on the history they left (so the clips they added count on both sides).
void BM_SmallCopiesMemory(benchmark::State &state)
{
    if (servicesMissing(state))
        return;
    SmallCopiesHome &home = benchFixture<SmallCopiesHome>();
    const int copies = benchSize(30'000, 5);
    const int settleMs = benchSize(5000, 100);
    for (auto _ : state) {
        double startIdle = 0;
        double afterCopies = 0;
        bool ok = true;
        {
            QProcess program;
            ProgramLog log(program);
            QProcess owner;
            ok = startWithOwner(home, program, log, owner);
            QThread::msleep(settleMs);
            startIdle = residentMegabytes(program.processId());
            for (int i = 1; ok && i <= copies; ++i) {
                // On a busy machine the program may give up a read; the copy is made again.
                for (int attempt = 1; attempt <= 3; ++attempt) {
                    owner.write(QStringLiteral("small copy %1 of %2, attempt %3\n").arg(i).arg(copies).arg(attempt).toUtf8());
                    owner.waitForBytesWritten(10000);
                    ok = log.waitFor("stored kind=", i + 1);
                    if (ok || program.state() == QProcess::NotRunning)
                        break;
                }
            }
            QThread::msleep(settleMs);
            afterCopies = residentMegabytes(program.processId());
            if (!ok)
                std::fprintf(stderr, "%s\n", log.seen().right(4000).constData());
            owner.closeWriteChannel();
            owner.waitForFinished(10000);
            ::kill(program.processId(), SIGTERM);
            program.waitForFinished(30000);
        }
        double sameHistoryIdle = 0;
        if (ok) {
            QProcess program;
            program.setProcessEnvironment(home.environment());
            program.start(programPath(), {});
            ProgramLog log(program);
            ok = log.waitFor("capture running");
            QThread::msleep(settleMs);
            sameHistoryIdle = residentMegabytes(program.processId());
            ::kill(program.processId(), SIGTERM);
            program.waitForFinished(30000);
        }
        if (!ok) {
            state.SkipWithError("a small copy was not stored");
        } else {
            state.counters["copies"] = copies;
            state.counters["start_idle_mb"] = startIdle;
            state.counters["after_copies_mb"] = afterCopies;
            state.counters["same_history_idle_mb"] = sameHistoryIdle;
            state.counters["growth_mb"] = afterCopies - sameHistoryIdle;
        }
    }
}
BENCHMARK(BM_SmallCopiesMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}

// The built program started over a full history: from exec to the tray icon put up and
// capture running, the resident memory it then holds, and the memory once its panel
// was shown (asked for by a second start, as a desktop shortcut would).
// Needs the X display and the keyring of scripts/with-services.sh (the program reads its
// key from there).
#include "BenchSmoke.h"
#include "ProgramHome.h"
#include "QtBenchmarkMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <vector>

namespace {

void BM_ProgramStart(benchmark::State &state)
{
    if (servicesMissing(state))
        return;
    ProgramHome &home = benchFixture<ProgramHome>(benchSize(100'000, 200));
    double memory = 0;
    double memoryWithPanel = 0;
    bool failed = false;
    std::vector<double> ms;
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(home.environment());
        QByteArray seen;
        const auto start = std::chrono::steady_clock::now();
        program.start(QStringLiteral(QUORVANE_PROGRAM), {});
        if (!waitForLine(program, "capture running", seen)) {
            failed = true;
            std::fprintf(stderr, "%s\n", seen.constData());
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        ms.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
        memory = std::max(memory, residentMegabytes(program.processId()));
        QProcess second;
        second.setProcessEnvironment(home.environment());
        second.start(QStringLiteral(QUORVANE_PROGRAM), {});
        second.waitForFinished(30000);
        QProcess search;
        search.setProcessEnvironment(home.environment());
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("^Quorvane$")});
        search.waitForFinished(30000);
        // The panel's list and counts arrive from the store after the window shows.
        QDeadlineTimer settle(500);
        while (!settle.hasExpired())
            program.waitForReadyRead(50);
        memoryWithPanel = std::max(memoryWithPanel, residentMegabytes(program.processId()));
        ::kill(program.processId(), SIGTERM);
        program.waitForFinished(10000);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty())
        state.counters["median_ms"] = ms[ms.size() / 2];
    if (failed)
        state.SkipWithError("the program did not start capture");
    state.counters["rss_mb"] = memory;
    state.counters["rss_panel_mb"] = memoryWithPanel;
    state.counters["clips"] = double(home.clips);
}
BENCHMARK(BM_ProgramStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchSize(10, 2));

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}

// The built program at rest with capture running: the processor time it takes over a
// minute (2 s in smoke mode) while nobody copies, with the clipboard owned by nobody
// and by a Tk application (which keeps the clipboard across copies, so the program asks
// it for its text again at each interval). Both rows in one run. Needs the X display and
// the keyring of scripts/with-services.sh, and wish (the tk package).
#include "BenchSmoke.h"
#include "ProgramHome.h"
#include "QtBenchmarkMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>
#include <unistd.h>

namespace {

// A home whose store holds a few clips (so no first-run walkthrough holds capture back).
struct IdleHome : ProgramHome
{
    IdleHome() : ProgramHome(20) {}
};

void BM_ProgramIdle(benchmark::State &state)
{
    if (servicesMissing(state))
        return;
    const bool tkOwner = state.range(0) == 1;
    IdleHome &home = benchFixture<IdleHome>();
    const double window = benchSize(60.0, 2.0);
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(home.environment());
        QByteArray seen;
        program.start(QStringLiteral(QUORVANE_PROGRAM), {});
        if (!waitForLine(program, "capture running", seen, true)) {
            state.SkipWithError("the program did not start capture");
            return;
        }
        QProcess tk;
        if (tkOwner) {
            tk.start(QStringLiteral("wish"), {QStringLiteral(QUORVANE_TK_OWNER)});
            QByteArray said;
            tk.write("a line copied in Tk\n");
            if (!waitForLine(tk, "copied", said, false)) {
                state.SkipWithError("wish (the tk package) did not copy");
                return;
            }
        }
        // Start-up and the copy's capture are over before the window opens.
        QThread::sleep(2);
        const double programBefore = processCpuMilliseconds(program.processId()) / 1000.0;
        const double ownerBefore = tkOwner ? processCpuMilliseconds(tk.processId()) / 1000.0 : 0;
        QThread::msleep(static_cast<unsigned long>(window * 1000));
        const double programTime = processCpuMilliseconds(program.processId()) / 1000.0 - programBefore;
        const double ownerTime = tkOwner ? processCpuMilliseconds(tk.processId()) / 1000.0 - ownerBefore : 0;
        state.SetIterationTime(window);
        state.counters["program_cpu_percent"] = 100.0 * programTime / window;
        state.counters["owner_cpu_percent"] = 100.0 * ownerTime / window;
        if (tkOwner) {
            tk.closeWriteChannel();
            tk.waitForFinished(10000);
        }
        ::kill(program.processId(), SIGTERM);
        program.waitForFinished(10000);
    }
}
BENCHMARK(BM_ProgramIdle)->ArgName("tk_owner")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}

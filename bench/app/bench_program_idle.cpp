// The built program at rest with capture running: the processor time it takes over a
// minute (2 s in smoke mode) while nobody copies, with the clipboard owned by nobody
// and by a Tk application (which keeps the clipboard across copies, so the program asks
// it for its text again at each interval). Both rows in one run. Needs the X display and
// the keyring of scripts/with-services.sh, and wish (the tk package).
#include "BenchSmoke.h"
#include "QtBenchmarkMain.h"
#include "storage/ClipCorpus.h"

#include "platform/linux/SecretServiceKeychain.h"
#include "platform/linux/SystemClock.h"
#include "storage/KeychainKeyProvider.h"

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

// A home whose store holds a few clips (so no first-run walkthrough holds capture back),
// encrypted with a key in the session's keyring.
struct IdleHome
{
    IdleHome()
    {
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString store = dir.filePath(QStringLiteral("data/Quorvane/clips.sqlite"));
        QDir().mkpath(QFileInfo(store).path());
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        ClipDatabase database(store, key, clock);
        ClipRepository repository(database);
        ClipCorpus(7).fill(database, repository, 20);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

    QTemporaryDir dir;
};

// User and system processor time of a process so far, in seconds.
double processorSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

bool waitForLine(QProcess &process, const QByteArray &text, QByteArray &seen, bool standardError)
{
    QDeadlineTimer deadline(30000);
    while (!seen.contains(text)) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        process.waitForReadyRead(5);
        seen += standardError ? process.readAllStandardError() : process.readAllStandardOutput();
    }
    return true;
}

void BM_ProgramIdle(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        state.SkipWithError("needs the X display and keyring of scripts/with-services.sh");
        return;
    }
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
        const double programBefore = processorSeconds(program.processId());
        const double ownerBefore = tkOwner ? processorSeconds(tk.processId()) : 0;
        QThread::msleep(static_cast<unsigned long>(window * 1000));
        const double programTime = processorSeconds(program.processId()) - programBefore;
        const double ownerTime = tkOwner ? processorSeconds(tk.processId()) - ownerBefore : 0;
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

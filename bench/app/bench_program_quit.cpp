// The built program's quit, from the quit signal to the process's end, under the loads
// that once held it for seconds or minutes (the bound is 2 s): a clipboard owner that
// never answers, a copy of 50 MB being stored, an owner offering 100,000 targets, the
// retention prune deleting a 100,000-clip history, a burst of copies into a
// 100,000-clip history, and a start whose keyring never answers. Needs the X display
// and the keyring of scripts/with-services.sh (the program reads its key from there).
#include "BenchSmoke.h"
#include "ProgramHome.h"
#include "QtBenchmarkMain.h"
#include "storage/ClipCorpus.h"

#include "linux/SecretServiceKeychain.h"
#include "linux/SystemClock.h"
#include "storage/KeychainKeyProvider.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A start over 100,000 clips, a 50 MB read or a burst of 500 copies may take long on a
// busy machine.
constexpr int slowMs = 120000;

// A home of its own whose store holds `count` clips of the corpus, encrypted with a key
// in the session's keyring; the walkthrough counts as done. `retention` "day1" with
// every clip last used two days ago makes the start prune the whole history.
struct QuitHome
{
    QuitHome(int count, bool everyClipOld)
    {
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSettings settings(dir.filePath(QStringLiteral("config/Quorvane/Quorvane.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("onboarding.completed"), QStringLiteral("true"));
        if (everyClipOld)
            settings.setValue(QStringLiteral("settings.retention"), QStringLiteral("day1"));
        settings.sync();
        const QString store = storePath();
        QDir().mkpath(QFileInfo(store).path());
        if (count == 0)
            return;
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        ClipDatabase database(store, key, clock);
        ClipRepository repository(database);
        ClipCorpus corpus(7);
        corpus.fill(database, repository, count);
        if (everyClipOld) {
            const double old = double(QDateTime::currentSecsSinceEpoch() - 2 * 86'400);
            database.pool().write([old](Connection &connection) {
                connection.execute(QStringLiteral("UPDATE clip SET last_used_at = ?, pinned = 0"), {old});
            });
        }
        database.checkpoint();
        clips = repository.count();
    }

    QString storePath() const { return dir.filePath(QStringLiteral("data/Quorvane/clips.sqlite")); }
    QProcessEnvironment environment() const { return programEnvironment(dir); }

    QTemporaryDir dir;
    qint64 clips = 0;
};

// One fixture per kind: benchFixture keeps one per type.
struct EmptyHome : QuitHome
{
    EmptyHome() : QuitHome(0, false) {}
};
struct FullHome : QuitHome
{
    FullHome() : QuitHome(benchSize(100'000, 200), false) {}
};
struct OldFullHome : QuitHome
{
    OldFullHome() : QuitHome(benchSize(100'000, 200), true) {}
};

// Starts the program in `home`, runs `load` (false: it failed) and times the quit.
template <typename Load>
void timeQuits(benchmark::State &state, const QuitHome &home, Load load)
{
    bool failed = false;
    std::vector<double> ms;
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(home.environment());
        QByteArray seen;
        program.start(QStringLiteral(QUORVANE_PROGRAM), {});
        bool ready = waitForLine(program, "capture running", seen, true, slowMs) && load(program, seen);
        const auto start = std::chrono::steady_clock::now();
        ::kill(program.processId(), SIGTERM);
        const bool ended = program.waitForFinished(300000);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        ms.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
        if (!ready || !ended) {
            failed = true;
            std::fprintf(stderr, "%s\n", (seen + program.readAllStandardError()).constData());
        }
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["max_ms"] = ms.back();
    }
    state.counters["clips"] = double(home.clips);
    if (failed)
        state.SkipWithError("the load did not take, or the program did not end");
}

// The program waits on a clipboard owner that never answers (the test helper's silent
// mode, which says "asked" when a read reaches it).
void BM_QuitWhileAnOwnerNeverAnswers(benchmark::State &state)
{
    if (servicesMissing(state))
        return;
    const QuitHome &home = benchFixture<FullHome>();
    QProcess owner;
    owner.setProcessEnvironment(home.environment());
    timeQuits(state, home, [&](QProcess &, QByteArray &) {
        owner.kill();
        owner.waitForFinished(10000);
        owner.start(QStringLiteral(QUORVANE_CLIPBOARD_OWNER), {QStringLiteral("raw-silent")});
        QByteArray said;
        return waitForLine(owner, "asked\n", said, false);
    });
    owner.kill();
    owner.waitForFinished(10000);
}
BENCHMARK(BM_QuitWhileAnOwnerNeverAnswers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchSize(10, 2));

// A copy of 50 MB of words, quit as soon as it has been read (its store begins).
void BM_QuitWhileAHugeCopyIsStored(benchmark::State &state)
{
    if (servicesMissing(state))
        return;
    const QuitHome &home = benchFixture<EmptyHome>();
    const qsizetype size = benchSize<qsizetype>(50 << 20, 1 << 20);
    const QString file = home.dir.filePath(QStringLiteral("huge.txt"));
    {
        QByteArray words;
        words.reserve(size + 16);
        QRandomGenerator random(7);
        while (words.size() < size)
            words += QByteArray::number(random.generate(), 36) + ' ';
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(words);
        state.counters["bytes"] = double(words.size());
    }
    const QByteArray captured = "captured kind=text length=" + QByteArray::number(QFileInfo(file).size());
    timeQuits(state, home, [&](QProcess &program, QByteArray &seen) {
        QProcess xclip;
        xclip.setProcessEnvironment(home.environment());
        xclip.setStandardOutputFile(QProcess::nullDevice());
        xclip.setStandardErrorFile(QProcess::nullDevice());
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                               QStringLiteral("-i"), file});
        return xclip.waitForFinished(30000) && waitForLine(program, captured, seen, true, slowMs);
    });
}
BENCHMARK(BM_QuitWhileAHugeCopyIsStored)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchSize(5, 1));

// Owns the clipboard on a thread of its own and offers `count` targets; counts the
// requests for them.
class ManyTargetsOwner
{
public:
    explicit ManyTargetsOwner(int count)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = intern("CLIPBOARD");
        m_targetsAtom = intern("TARGETS");
        // Interned in one pipelined batch.
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "application/x-offer-" + QByteArray::number(i);
            cookies.push_back(xcb_intern_atom(m_connection, 0, name.size(), name.constData()));
        }
        m_targets.push_back(m_targetsAtom);
        for (const xcb_intern_atom_cookie_t &cookie : cookies) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
            m_targets.push_back(reply ? reply->atom : XCB_ATOM_NONE);
            std::free(reply);
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~ManyTargetsOwner()
    {
        if (!m_thread.joinable()) {
            xcb_disconnect(m_connection);
            return;
        }
        // Giving the clipboard up ends the serving loop.
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
        const xcb_window_t window = xcb_generate_id(other);
        xcb_create_window(other, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(other, window, m_clipboard, XCB_CURRENT_TIME);
        xcb_flush(other);
        m_thread.join();
        xcb_disconnect(other);
        xcb_disconnect(m_connection);
    }
    void take()
    {
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    int targetRequests() const { return m_targetRequests; }
    bool ok() const { return m_thread.joinable(); }

private:
    xcb_atom_t intern(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return atom;
    }
    void serve()
    {
        while (xcb_generic_event_t *event = xcb_wait_for_event(m_connection)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_CLEAR) {
                std::free(event);
                return;
            }
            if (type == XCB_SELECTION_REQUEST) {
                auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
                xcb_atom_t property = request->property == XCB_ATOM_NONE ? request->target : request->property;
                if (request->target == m_targetsAtom) {
                    ++m_targetRequests;
                    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                        XCB_ATOM_ATOM, 32, uint32_t(m_targets.size()), m_targets.data());
                } else {
                    property = XCB_ATOM_NONE;
                }
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = property;
                xcb_send_event(m_connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char *>(&notify));
                xcb_flush(m_connection);
            }
            std::free(event);
        }
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0;
    xcb_atom_t m_targetsAtom = 0;
    std::vector<xcb_atom_t> m_targets;
    std::atomic<int> m_targetRequests{0};
    std::thread m_thread;
};

// An owner offering 100,000 targets, quit once the program has asked for them.
void BM_QuitWhileAnOwnerOffersManyTargets(benchmark::State &state)
{
    if (servicesMissing(state))
        return;
    const QuitHome &home = benchFixture<EmptyHome>();
    ManyTargetsOwner owner(benchSize(100'000, 1'000));
    if (!owner.ok()) {
        state.SkipWithError("cannot own the clipboard");
        return;
    }
    timeQuits(state, home, [&](QProcess &, QByteArray &) {
        const int before = owner.targetRequests();
        owner.take();
        QDeadlineTimer deadline(60000);
        while (owner.targetRequests() == before && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return owner.targetRequests() > before;
    });
}
BENCHMARK(BM_QuitWhileAnOwnerOffersManyTargets)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchSize(5, 1));

// The start prunes the whole 100,000-clip history by retention; quit while it runs.
void BM_QuitWhileTheWholeHistoryIsDeleted(benchmark::State &state)
{
    if (servicesMissing(state))
        return;
    const QuitHome &home = benchFixture<OldFullHome>();
    // Each start finds the full history again.
    const QString seed = home.dir.filePath(QStringLiteral("seed.sqlite"));
    QFile::copy(home.storePath(), seed);
    timeQuits(state, home, [&](QProcess &, QByteArray &) { return true; });
    QFile::remove(home.storePath());
    QFile::copy(seed, home.storePath());
}
BENCHMARK(BM_QuitWhileTheWholeHistoryIsDeleted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// 500 copies, one a millisecond, into a 100,000-clip history; quit after the last.
void BM_QuitRightAfterABurstOfCopies(benchmark::State &state)
{
    if (servicesMissing(state))
        return;
    const QuitHome &home = benchFixture<FullHome>();
    timeQuits(state, home, [&](QProcess &, QByteArray &) {
        QProcess owner;
        owner.setProcessEnvironment(home.environment());
        owner.start(QStringLiteral(QUORVANE_CLIPBOARD_OWNER), {QStringLiteral("burst")});
        QByteArray said;
        const bool done = waitForLine(owner, "done\n", said, false, slowMs);
        owner.kill();
        owner.waitForFinished(10000);
        return done;
    });
}
BENCHMARK(BM_QuitRightAfterABurstOfCopies)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchSize(5, 1));

// A session bus of its own whose keyring owns its name and never answers: the daemon
// is stopped once it has registered.
class StoppedKeyring
{
public:
    explicit StoppedKeyring(const QuitHome &home)
    {
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        QByteArray said;
        if (!waitForLine(m_bus, "\n", said, false, 30000))
            return;
        m_address = QString::fromUtf8(said).trimmed();
        // A daemon of its own, not the session's keyring that the wrapper names.
        QProcessEnvironment keyringEnvironment = environment(home);
        keyringEnvironment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
        m_keyring.setProcessEnvironment(keyringEnvironment);
        m_keyring.setStandardOutputFile(QProcess::nullDevice());
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(30000))
            return;
        m_keyring.write("quorvane-bench\n");
        // No event loop runs here to send it.
        m_keyring.waitForBytesWritten(10000);
        m_keyring.closeWriteChannel();
        QDeadlineTimer deadline(60000);
        while (!registered() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_stopped = registered() && ::kill(pid_t(m_keyring.processId()), SIGSTOP) == 0;
    }
    ~StoppedKeyring()
    {
        if (m_keyring.processId() > 0)
            ::kill(pid_t(m_keyring.processId()), SIGCONT);
        for (QProcess *process : {&m_keyring, &m_bus}) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    bool stopped() const { return m_stopped; }
    QProcessEnvironment environment(const QuitHome &home) const
    {
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return env;
    }

private:
    bool registered() const
    {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--bus=") + m_address, QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")});
        return ask.waitForFinished(10000) && ask.readAllStandardOutput().contains("boolean true");
    }

    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    bool m_stopped = false;
};

// A start whose keyring never answers, quit the given number of seconds after it began
// (a new history: the former product's items are looked for first, then the key).
void BM_QuitWhileTheKeyringNeverAnswers(benchmark::State &state)
{
    const QuitHome &home = benchFixture<EmptyHome>();
    const StoppedKeyring keyring(home);
    if (!keyring.stopped()) {
        state.SkipWithError("no gnome-keyring-daemon to stop");
        return;
    }
    const auto after = std::chrono::seconds(benchSize<int>(int(state.range(0)), 1));
    std::vector<double> ms;
    bool failed = false;
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(keyring.environment(home));
        program.start(QStringLiteral(QUORVANE_PROGRAM), {});
        program.waitForStarted(30000);
        // The scenario is the moment of the quit, so this waits by the clock.
        std::this_thread::sleep_for(after);
        const bool running = !program.waitForFinished(0);
        const auto start = std::chrono::steady_clock::now();
        ::kill(pid_t(program.processId()), SIGTERM);
        const bool ended = program.waitForFinished(120000);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        ms.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
        if (!running || !ended || program.exitCode() != 0) {
            failed = true;
            std::fprintf(stderr, "%s\n", program.readAllStandardError().constData());
        }
        // Each start is a first one: nothing may be left.
        QDir(home.dir.filePath(QStringLiteral("data"))).removeRecursively();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.counters["after_s"] = double(after.count());
    if (failed)
        state.SkipWithError("the program was not running, did not end, or ended with a failure");
}
BENCHMARK(BM_QuitWhileTheKeyringNeverAnswers)
    ->Arg(1)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchSize(3, 1));

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}

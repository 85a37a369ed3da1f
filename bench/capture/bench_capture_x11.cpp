// Copies made by another X11 client, through the real clipboard into the encrypted
// store, with the program's own settings (0.5 s poll, 5 s maintenance, the frontmost
// application asked for each change, the system clock): the time from the copy to the
// committed row, and the share of copies stored when they come 600, 200, 100 and 50 ms
// apart. The owner is a thread of this process on a display connection of its own, so
// the copy's moment and the store's are read off one clock.
#include "BenchSmoke.h"

#include "capture/ClipCaptureService.h"
#include "guard/GuardSettings.h"
#include "linux/SystemClock.h"
#include "linux/SystemPasteboardAccess.h"
#include "linux/X11FrontmostApplication.h"
#include "storage/ClipDatabase.h"
#include "store/ClipStore.h"
#include "storage/ClipRepository.h"
#include "storage/InMemoryKeyProvider.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

// When each clip was stored: the capture service's "stored" line, taken on its thread
// right after the commit.
std::mutex storedMutex;
// Filled by recordStored on whichever thread logs and read by runCopies on the GUI thread, so
// storedMutex must be held for both.
std::vector<Steady::time_point> storedTimes;
QtMessageHandler previousHandler = nullptr;

// Installed as Qt's message handler, this turns a log line into a timestamp. It can run on several
// threads at once. The stored lines are swallowed, other info and debug lines are dropped, and
// warnings and worse go on to the handler that was there before.
void recordStored(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(u"stored kind=")) {
        // Taken before the lock, so that waiting for the mutex does not count as capture time.
        const Steady::time_point now = Steady::now();
        const std::lock_guard lock(storedMutex);
        storedTimes.push_back(now);
        return;
    }
    if (type != QtInfoMsg && type != QtDebugMsg && previousHandler)
        previousHandler(type, context, message);
}

// Asks the X server for the atom of a name, creating it if need be (the 0 argument), and blocks
// for the reply. A failed request gives XCB_ATOM_NONE. The reply is malloc'ed by xcb, hence
// std::free as the deleter.
xcb_atom_t intern(xcb_connection_t *connection, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Another application's clipboard: copy() takes the clipboard with a new text, a thread
// answers the requests for it.
class ClipboardOwner
{
public:
    ClipboardOwner()
    {
        // xcb_connect returns a connection object even when it fails, so the error has to be asked
        // for. On failure m_window stays 0 and no thread starts, which is what isConnected()
        // reports.
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        // The window is never mapped; it exists because a selection needs a window as its owner
        // and as the address for requests.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = intern(m_connection, "CLIPBOARD");
        m_targets = intern(m_connection, "TARGETS");
        m_utf8 = intern(m_connection, "UTF8_STRING");
        m_plain = intern(m_connection, "text/plain;charset=utf-8");
        // Started last: the thread reads the window and the atoms without a lock, so they must be
        // final by now.
        m_serving = std::thread([this] { serve(); });
    }

    ~ClipboardOwner()
    {
        // The order matters: the thread uses the connection until it has been joined, so the
        // disconnect comes last. After a failed connect there is no thread to join, but the
        // connection object must still be released.
        m_stop = true;
        if (m_serving.joinable())
            m_serving.join();
        xcb_disconnect(m_connection);
    }

    bool isConnected() const { return m_window != 0; }

    // Returns the moment just before the clipboard is claimed, the zero point for this copy's
    // latency.
    Steady::time_point copy(const QByteArray &text)
    {
        {
            // The text is in place before the claim goes out, so a request prompted by the new
            // ownership cannot be answered with the previous text.
            const std::lock_guard lock(m_mutex);
            m_text = text;
        }
        const Steady::time_point when = Steady::now();
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, XCB_CURRENT_TIME);
        // xcb buffers requests; without the flush the claim could sit in this process while its
        // latency is already running.
        xcb_flush(m_connection);
        return when;
    }

private:
    void serve()
    {
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (!m_stop) {
            // xcb may already hold events read from the socket earlier, which poll() would not
            // report, so its queue is emptied before waiting on the descriptor. The 20 ms limit on
            // that wait lets the loop notice m_stop soon after the destructor sets it.
            xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
            if (!event) {
                if (xcb_connection_has_error(m_connection))
                    return;
                ::poll(&descriptor, 1, 20);
                continue;
            }
            // The top bit only marks events sent by another client, so it is masked off before the
            // type is compared.
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                answer(*reinterpret_cast<xcb_selection_request_event_t *>(event));
            std::free(event);
        }
    }

    void answer(const xcb_selection_request_event_t &request)
    {
        // Older clients may name no property; the target atom then serves as the property name.
        xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        if (request.target == m_targets) {
            // What is offered here must match the targets handled below, and the element count
            // passed with it.
            const xcb_atom_t offered[] = {m_targets, m_utf8, m_plain};
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                3, offered);
        } else if (request.target == m_utf8 || request.target == m_plain) {
            QByteArray text;
            {
                const std::lock_guard lock(m_mutex);
                // A QByteArray copy shares its data, so the lock is held briefly and the text
                // stays valid even if copy() replaces m_text meanwhile.
                text = m_text;
            }
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                uint32_t(text.size()), text.constData());
        } else {
            // In the notification, no property means the conversion was refused.
            property = XCB_ATOM_NONE;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        // Sent after the property was written, on the same connection: the requestor reads the
        // property as soon as it gets this event.
        xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&notify));
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_plain = XCB_ATOM_NONE;
    std::mutex m_mutex;
    QByteArray m_text;
    std::atomic<bool> m_stop = false;
    std::thread m_serving;
};

// Runs the event loop until `until`.
void runEventsUntil(Steady::time_point until)
{
    // The cast drops fractions of a millisecond. A target of now + 5 ms is a little under 5 ms
    // away by this line and becomes a 4 ms timer; less than 1 ms left returns without handling
    // events.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now());
    if (left <= 0ms)
        return;
    QEventLoop loop;
    QTimer::singleShot(left, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The capture service wired to the real clipboard. Members are destroyed in reverse order, so the
// service goes before the frontmost lookup, store, database, keys and clock it was built on; keep
// it declared last.
struct Capture
{
    QTemporaryDir folder;
    SystemClock clock;
    InMemoryKeyProvider keys{QByteArray(32, '\x29')};
    std::unique_ptr<ClipDatabase> database;
    std::unique_ptr<ClipStore> store;
    std::shared_ptr<SystemPasteboardAccess> access;
    X11FrontmostApplication frontmost;
    std::unique_ptr<ClipCaptureService> service;

    Capture()
    {
        database = std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
        store = std::make_unique<ClipStore>(*database);
        access = std::make_shared<SystemPasteboardAccess>(QGuiApplication::clipboard());
        service = std::make_unique<ClipCaptureService>(*store, GuardSettings::defaults(), access, 500ms, 5000ms,
                                                       [this] { return frontmost.bundleIdentifier(); }, clock);
        service->start();
        // The seeding and the first maintenance.
        while (!service->isIdle())
            runEventsUntil(Steady::now() + 5ms);
    }

    ~Capture() { service->stop(); }

    // Until the latest change was read and everything read was stored, or `deadline`.
    void settle(Steady::time_point deadline)
    {
        // An idle service is not enough: a change may still be waiting for the next poll, up to
        // 500 ms away, so the monitor's change count must have caught up too.
        while (Steady::now() < deadline
               && !(service->monitor().lastChangeCount() == access->changeCount() && !service->monitor().isBusy()
                    && service->isIdle()))
            runEventsUntil(std::min(deadline, Steady::now() + 5ms));
    }
};

// `copies` distinct small texts, `interval` apart; reports how many were stored and, for
// those stored, the time from the copy to the commit.
void runCopies(benchmark::State &state, std::chrono::milliseconds interval, int copies)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != u"xcb") {
        state.SkipWithError("needs the X display of scripts/with-services.sh");
        return;
    }
    for (auto _ : state) {
        Capture capture;
        ClipboardOwner owner;
        if (!owner.isConnected()) {
            state.SkipWithError("cannot connect the clipboard owner");
            return;
        }
        {
            const std::lock_guard lock(storedMutex);
            // The list is shared by all runs, and building Capture may log as well; clearing it
            // here leaves the lines of this run's copies.
            storedTimes.clear();
        }
        std::vector<Steady::time_point> copied;
        const Steady::time_point start = Steady::now();
        for (int i = 0; i < copies; ++i) {
            copied.push_back(owner.copy(QByteArray("copy ") + QByteArray::number(i) + " of a run every "
                                        + QByteArray::number(qint64(interval.count())) + " ms"));
            // Waits are measured from the start, not from the previous copy, so delays do not add
            // up: at 50 ms the third copy is due at start + 100 ms however late the second was.
            runEventsUntil(start + interval * (i + 1));
        }
        capture.settle(Steady::now() + 10s);

        std::vector<Steady::time_point> stored;
        {
            const std::lock_guard lock(storedMutex);
            stored = storedTimes;
        }
        // Each stored clip belongs to the latest copy made before it.
        std::vector<double> ms;
        std::vector<bool> taken(copied.size(), false);
        for (const Steady::time_point at : stored) {
            // Finds the first copy made after the store and steps back one. With copies at 0, 600
            // and 1200 ms, a store at 700 ms points at 1200, so index 1 is taken and the latency
            // is 100 ms.
            const auto after = std::upper_bound(copied.begin(), copied.end(), at);
            if (after == copied.begin())
                continue;
            const std::size_t index = std::size_t(after - copied.begin()) - 1;
            // A copy is timed by its first store line; a later line that falls to the same copy
            // adds no second figure.
            if (taken[index])
                continue;
            taken[index] = true;
            ms.push_back(std::chrono::duration<double, std::milli>(at - copied[index]).count());
        }
        // The share comes from the rows in the database, not from the log lines: 150 rows for 200
        // copies give 0.75. Copies that were never stored lower the share but have no latency in
        // the figures below.
        const qint64 rows = ClipRepository(*capture.database).count();
        state.counters["copies"] = copies;
        state.counters["stored"] = double(rows);
        state.counters["stored_share"] = double(rows) / copies;
        if (!ms.empty()) {
            std::sort(ms.begin(), ms.end());
            // With an even count this is the upper of the two middle values: index 100 of 200.
            state.counters["median_ms"] = ms[ms.size() / 2];
            state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
            state.counters["max_ms"] = ms.back();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The real clipboard: X11, also where the smoke run asks for no display.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // No logging filter is set in this program, because the latencies are read off the log;
    // recordStored does the quieting instead.
    previousHandler = qInstallMessageHandler(recordStored);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    struct Run
    {
        const char *name;
        std::chrono::milliseconds interval;
        int copies;
    };
    // At full size the copying alone takes 60, 40, 20 and 10 seconds, in this order.
    const Run runs[] = {
        {"capture_x11/copies_600ms_apart", 600ms, benchSize(100, 3)},
        {"capture_x11/copies_200ms_apart", 200ms, benchSize(200, 3)},
        {"capture_x11/copies_100ms_apart", 100ms, benchSize(200, 3)},
        {"capture_x11/copies_50ms_apart", 50ms, benchSize(200, 3)},
    };
    for (const Run &run : runs) {
        // One iteration is a whole series of copies. More would each overwrite the counters,
        // leaving those of the last.
        benchmark::RegisterBenchmark(run.name, [run](benchmark::State &state) {
            runCopies(state, run.interval, run.copies);
        })->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

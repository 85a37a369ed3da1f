/*
 * Carries a signal from its handler to the event loop through a pipe. The handler writes the
 * signal's number, the socket notifier wakes the event loop, and readPipe empties the pipe and
 * emits quitRequested. Until then the byte stays readable, which lets isPending and whileWatching
 * detect the same signal by polling alone.
 */
#include "app/QuitSignals.h"

#include "app/AppLogging.h"
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
int pipeFds[2] = {-1, -1};
constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};
}

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    // Non-blocking at both ends: readPipe's loop ends on an empty pipe, and the handler cannot
    // hang on a full one.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(quorvaneAppLog, "cannot watch quit signals; SIGTERM ends the program without a clean quit");
        return;
    }
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    for (int number : quitSignals) {
        struct sigaction action = {};
        action.sa_handler = &QuitSignals::handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

QuitSignals::~QuitSignals()
{
    // Default handling returns before the pipe closes, so no late signal writes to a closed
    // descriptor.
    for (int number : quitSignals)
        ::signal(number, SIG_DFL);
    if (pipeFds[0] >= 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        pipeFds[0] = pipeFds[1] = -1;
    }
}

bool QuitSignals::isPending() const
{
    if (!isInstalled())
        return false;
    pollfd pipe = {pipeFds[0], POLLIN, 0};
    return ::poll(&pipe, 1, 0) > 0 && (pipe.revents & POLLIN);
}

void QuitSignals::whileWatching(const std::function<void()> &work, const std::function<void()> &interrupt,
                                std::chrono::milliseconds slowAfter, const std::function<void()> &onSlow) const
{
    int done[2] = {-1, -1};
    if (!isInstalled() || ::pipe2(done, O_CLOEXEC) != 0) {
        work();
        return;
    }
    // Only looks at the signal pipe, never reads it: the event loop still acts on it.
    std::thread watcher([read = pipeFds[0], stop = done[0], &interrupt, slowAfter, &onSlow] {
        pollfd fds[2] = {{read, POLLIN, 0}, {stop, POLLIN, 0}};
        int timeout = onSlow ? int(slowAfter.count()) : -1;
        for (;;) {
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                onSlow();
                timeout = -1;
                continue;
            }
            break;
        }
        // Checked even when the stop byte came too, so interrupt may run after the work has ended.
        if (fds[0].revents & POLLIN)
            interrupt();
    });
    // Joins before closing, because the watcher still polls this pipe and holds references to the
    // caller's callbacks.
    const auto finish = [&] {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(done[1], &byte, 1);
        watcher.join();
        ::close(done[0]);
        ::close(done[1]);
    };
    try {
        work();
    } catch (...) {
        // A std::thread destroyed while joinable would end the program, so the exception waits for
        // the join.
        finish();
        throw;
    }
    finish();
}

void QuitSignals::handle(int signalNumber)
{
    // Async-signal-safe: one byte into the pipe, nothing else.
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(pipeFds[1], &byte, 1);
}

void QuitSignals::readPipe()
{
    unsigned char byte = 0;
    int last = 0;
    // Signals queued together give one emission with the last number: SIGINT (2) then SIGTERM (15)
    // emits 15.
    while (::read(pipeFds[0], &byte, 1) == 1)
        last = byte;
    if (last != 0)
        emit quitRequested(last);
}

#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a queued signal on the main thread through a
// self-pipe, so the program quits cleanly (capture stopped, store checkpointed) instead
// of dying mid-write. One per process.
class QuitSignals final : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }
    // A quit signal arrived that the event loop has not acted on yet.
    bool isPending() const;
    // Runs `work` here while another thread watches for a quit signal: one arriving, or
    // one already pending, calls `interrupt` on that thread at once, so work that waits
    // on the user (the keyring's unlock prompt) gives way. The signal stays pending.
    // `interrupt` must be safe to call from any thread. When `work` still runs after
    // `slowAfter`, that thread calls `onSlow` once (it must be safe there too), and the
    // work goes on.
    void whileWatching(const std::function<void()> &work, const std::function<void()> &interrupt,
                       std::chrono::milliseconds slowAfter = {}, const std::function<void()> &onSlow = {}) const;

signals:
    void quitRequested(int signalNumber);

private:
    static void handle(int signalNumber);
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

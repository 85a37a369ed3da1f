#pragma once

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

class Connection;

// The shared state of one observation, between the pool (which wakes it after commits),
// the fetch task (which runs on the pool's fetch threads) and the consumer's handle.
struct ObservationState
{
    // Runs the query on a reader and returns the call that hands the result over.
    std::function<std::function<void()>(Connection &)> fetch;
    std::function<void(std::exception_ptr)> onError;
    QObject *context = nullptr;
    QMetaObject::Connection contextDestroyed;

    std::mutex mutex;
    QSet<QString> region;      // tables the query has read so far (lower case)
    bool regionKnown = false;  // false until the first fetch has prepared its statements
    int pendingFetches = 0;    // commits that touched the region since the last fetch began
    bool fetching = false;     // a fetch task is scheduled or running
    bool ended = false;        // a fetch failed: no more fetches
    bool cancelled = false;    // the consumer went away: no more fetches, nothing delivered
    quint64 changes = 0;       // commits that touched the region (any commit before it is known)

    // The `changes` the last delivered result reflects: it saw every one of them.
    std::atomic<quint64> delivered{0};

    void cancel();
    bool isCancelled();
    // Queues `call` to the context's thread, unless the observation is cancelled by then.
    // Call with `mutex` held: a context being destroyed waits for it in cancel().
    void postLocked(std::function<void()> call, const std::shared_ptr<ObservationState> &self);
};

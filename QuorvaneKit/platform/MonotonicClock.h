#pragma once

#include <chrono>
#include <functional>

class QObject;

// Time for short waits: a monotonic reading and a timer on the calling thread.
class MonotonicClock
{
public:
    virtual ~MonotonicClock() = default;

    // Time since a fixed, arbitrary point; never goes back.
    virtual std::chrono::milliseconds elapsed() const = 0;

    // Runs `action` on this thread once `delay` has passed, unless `context` has been
    // destroyed by then. Returns at once.
    virtual void schedule(std::chrono::milliseconds delay, QObject *context,
                          std::function<void()> action) = 0;
};

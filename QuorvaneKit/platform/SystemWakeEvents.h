#pragma once

#include <functional>

// The computer woke from sleep. Monotonic timers stop while it sleeps, so whatever
// waits for a wall-clock time (a clip's expiry) sets its timer again here.
class SystemWakeEvents
{
public:
    virtual ~SystemWakeEvents() = default;

    // Called on the main thread after each wake.
    std::function<void()> onWake;
};

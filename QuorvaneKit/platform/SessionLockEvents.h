#pragma once

#include <functional>

// The system events after which the history must be locked again: the computer goes
// to sleep, the session is locked or switched away, the screen saver starts.
class SessionLockEvents
{
public:
    virtual ~SessionLockEvents() = default;

    // Called on the main thread for each such event.
    std::function<void()> onLock;
};

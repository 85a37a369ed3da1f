#pragma once

#include "platform/SessionLockEvents.h"

// Sleep and screen-lock events fired by the test.
class FakeSessionLockEvents final : public SessionLockEvents
{
public:
    void fire()
    {
        if (onLock)
            onLock();
    }
};

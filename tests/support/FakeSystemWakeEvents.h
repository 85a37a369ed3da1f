#pragma once

#include "platform/SystemWakeEvents.h"

// Wakes when the test says so.
class FakeSystemWakeEvents final : public SystemWakeEvents
{
public:
    void wake()
    {
        if (onWake)
            onWake();
    }
};

#pragma once

// The paste service's whole platform as fakes, wired to one fake clock.
// finishPastes() moves the clock on until every wait of a paste has ended.

#include "paste/PasteService.h"

#include "FakeAccessibilityTrust.h"
#include "FakeKeystrokes.h"
#include "FakeClock.h"
#include "FakePasteboardWriter.h"
#include "FakeTargetWindows.h"

struct FakePastePlatform
{
    FakeClock clock;
    FakePasteboardWriter pasteboard;
    FakeAccessibilityTrust trust;
    FakeTargetWindows windows{clock};
    FakeKeystrokes keystrokes{clock};

    PasteService::Platform platform() { return {pasteboard, trust, windows, keystrokes, clock}; }

    // Far beyond the longest paste (30 ms, then 300 ms and 300 ms of polls).
    void finishPastes() { clock.advance(std::chrono::seconds(5)); }
};

#pragma once

// The paste service's whole platform as fakes, wired to one fake clock.

#include "paste/PasteService.h"

#include "FakeAccessibilityTrust.h"
#include "FakeKeystrokes.h"
#include "FakeMonotonicClock.h"
#include "FakePasteboardWriter.h"
#include "FakeTargetWindows.h"

struct FakePastePlatform
{
    FakeMonotonicClock clock;
    FakePasteboardWriter pasteboard;
    FakeAccessibilityTrust trust;
    FakeTargetWindows windows{clock};
    FakeKeystrokes keystrokes{clock};

    PasteService::Platform platform() { return {pasteboard, trust, windows, keystrokes, clock}; }
};

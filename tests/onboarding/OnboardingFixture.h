#pragma once

// A walkthrough model over an in-memory clipboard, a trust the test sets and a clock
// that stands still until the test moves it.

#include "FakeAccessibilityTrust.h"
#include "FakeClipboard.h"
#include "FakeClock.h"

#include "capture/PasteboardMarker.h"
#include "onboarding/OnboardingModel.h"

#include <memory>

using namespace std::chrono_literals;
using Step = OnboardingModel::Step;

struct OnboardingFixture {
    FakeClock clock;
    FakeClipboard clipboard;
    FakeAccessibilityTrust trust;

    OnboardingModel::Services services() { return {clipboard.access, clipboard, trust, clock}; }

    std::unique_ptr<OnboardingModel> makeModel(Step step = Step::welcome)
    {
        return std::make_unique<OnboardingModel>(step, services());
    }

    // Whether the clipboard holds the sample key now.
    bool holdsKey() const { return clipboard.text() == OnboardingModel::sampleKey(); }
};

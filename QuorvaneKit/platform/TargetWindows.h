#pragma once

#include "platform/PasteTarget.h"

#include <functional>
#include <optional>

// The windows a paste may go to: which one is in front, and bringing one there.
// Main thread only; every call answers at once.
class TargetWindows
{
public:
    virtual ~TargetWindows() = default;

    // The active window as a paste target; none when no window is active or the active
    // one is our own, a dock or the desktop.
    virtual std::optional<PasteTarget> frontmostTarget() = 0;

    // Whether the target's window is the active one now.
    virtual bool isFrontmost(const PasteTarget &target) = 0;

    // Whether the target's window still exists.
    virtual bool exists(const PasteTarget &target) = 0;

    // Asks the window manager to bring the target's window to the front; it may take
    // a moment, or never happen.
    virtual void activate(const PasteTarget &target) = 0;

    // Called on the main thread after another window became the active one.
    std::function<void()> onActiveWindowChanged;
};

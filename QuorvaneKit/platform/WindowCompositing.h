#pragma once

#include <functional>

// Whether a compositing manager draws the screen: only then do the see-through pixels
// of a window show what lies beneath it (a shadow, rounded corners); without one they
// show black.
class WindowCompositing
{
public:
    virtual ~WindowCompositing() = default;

    virtual bool isActive() const = 0;

    // Called on the main thread when a compositing manager starts or stops.
    std::function<void(bool active)> onChange;
};

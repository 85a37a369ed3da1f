#pragma once

// Whether this program may post keystrokes to other applications.
class AccessibilityTrust
{
public:
    // What keeps the program from being trusted, for the user to read.
    enum class Obstacle {
        unknown,
        noDisplay,      // no X11 display to send keystrokes to
        waylandSession, // keystrokes would reach only X11 windows, not native ones
        noXTest,        // the display offers no XTEST extension
    };

    virtual ~AccessibilityTrust() = default;

    virtual bool isTrusted() = 0;
    // Why isTrusted() is false; meaningless while it is true.
    virtual Obstacle obstacle() { return Obstacle::unknown; }
};

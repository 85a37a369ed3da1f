#pragma once

// Whether this program may post keystrokes to other applications.
class AccessibilityTrust
{
public:
    virtual ~AccessibilityTrust() = default;

    virtual bool isTrusted() = 0;
};

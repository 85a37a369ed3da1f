#pragma once

#include <QString>

// Whether this program may post keystrokes to other applications.
class AccessibilityTrust
{
public:
    virtual ~AccessibilityTrust() = default;

    virtual bool isTrusted() = 0;
    // What the session lacks for trust, as a sentence for the user; empty when trusted.
    virtual QString untrustedReason() = 0;
};

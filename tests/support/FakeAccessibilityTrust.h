/*
 * Answers from two fields the test sets; obstacle() reports missing even while trusted is true.
 */
#pragma once

#include "platform/AccessibilityTrust.h"

class FakeAccessibilityTrust final : public AccessibilityTrust
{
public:
    bool trusted = true;
    Obstacle missing = Obstacle::unknown;

    bool isTrusted() override { return trusted; }
    Obstacle obstacle() override { return missing; }
};

#pragma once

#include "platform/AccessibilityTrust.h"

class FakeAccessibilityTrust final : public AccessibilityTrust
{
public:
    bool trusted = true;

    bool isTrusted() override { return trusted; }
};

#pragma once

#include "platform/AccessibilityTrust.h"

class FakeAccessibilityTrust final : public AccessibilityTrust
{
public:
    bool trusted = true;
    QString reason = QStringLiteral("This session offers no way to press keys.");

    bool isTrusted() override { return trusted; }
    QString untrustedReason() override { return trusted ? QString() : reason; }
};

#pragma once

#include "guard/GuardAction.h"
#include "guard/SecretCategory.h"
#include "guard/SecretSeverity.h"
#include "guard/TextRange.h"

#include <QString>

// One accepted secret in a scanned text. The range covers the secret alone (the rule's
// secret group), in UTF-16 units of the caller's text.
struct SecretMatch {
    QString ruleID;
    SecretCategory category = SecretCategory::highEntropy;
    SecretSeverity severity = SecretSeverity::low;
    GuardAction defaultAction = GuardAction::allow;
    TextRange range;

    bool operator==(const SecretMatch &) const = default;
};

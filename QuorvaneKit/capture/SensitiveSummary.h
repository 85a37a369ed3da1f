#pragma once

#include <QString>

// What is shown of a caught secret in place of its text, and the rule that labels it.
struct SensitiveSummary
{
    QString maskedPreview;
    QString ruleID;

    bool operator==(const SensitiveSummary &) const = default;
};

#pragma once

#include "guard/GuardAction.h"
#include "guard/SecretCategory.h"
#include "guard/TextRange.h"

#include <QList>
#include <QMap>
#include <QString>

// What the rule test bench shows for a text: the text it scanned, where the secrets sit
// in it, and, when a built-in rule matched, the rule and what the guard would do. Pure
// and safe on any thread.
struct RuleTestResult {
    // Only this many characters (grapheme clusters) are scanned and shown.
    static constexpr qsizetype scanLimit = 4000;

    QString scanned;
    QList<TextRange> secrets;
    bool matched = false;
    QString ruleID;
    QString ruleName;
    GuardAction action = GuardAction::allow;

    bool operator==(const RuleTestResult &) const = default;

    // Scans the start of `text`. The rule and action shown are those of the earliest
    // secret: its category's action from `categoryActions`, else the category's default,
    // the action its row of the rule table shows.
    static RuleTestResult evaluate(const QString &text, const QMap<SecretCategory, GuardAction> &categoryActions);
    // The first `limit` grapheme clusters of `text`.
    static QString prefix(const QString &text, qsizetype limit);

    // "saved normally", "masked", "<seconds>s self-destruct" or "dropped".
    static QString actionDescription(GuardAction action, int seconds);
    // "Matched · <rule> → <outcome>" with the default destroy delay.
    QString matchLine() const;
    // The placeholder for an empty field, or the no-match text.
    static QString placeholder(bool empty);
};

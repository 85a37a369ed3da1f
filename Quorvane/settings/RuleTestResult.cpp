/*
 * Works out what the bench shows: it trims the text, scans it, and takes rule and action from the
 * first match. evaluate() fills a result from its arguments and the built-in rules; matchLine()
 * and placeholder() later turn it into words. The strings are looked up under the "PrivacyPage"
 * context, which must stay the same for their translations to be found.
 */
#include "settings/RuleTestResult.h"

#include "guard/GuardSettings.h"
#include "guard/SecretRule.h"
#include "guard/SecretScanner.h"
#include "preferences/SettingsStore.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

#include <cmath>

QString RuleTestResult::prefix(const QString &text, qsizetype limit)
{
    // Fast path: fewer code units than the limit cannot hold more clusters.
    if (text.size() <= limit)
        return text;
    // Cutting at cluster boundaries never splits a surrogate pair or a letter from its accent.
    // With a limit of 2, "e", a combining accent, "x" and "y" give boundaries 2 and 3, so three
    // code units are kept.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype count = 0; count < limit; ++count) {
        const qsizetype next = clusters.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

RuleTestResult RuleTestResult::evaluate(const QString &text, const QMap<SecretCategory, GuardAction> &categoryActions)
{
    RuleTestResult result;
    result.scanned = prefix(text, scanLimit);
    // The trimmed text is scanned, not the original, so the ranges are offsets into `scanned`, the
    // text the preview draws.
    const QList<SecretMatch> matches = SecretScanner::shared().scan(result.scanned);
    for (const SecretMatch &match : matches)
        result.secrets.append(match.range);
    if (matches.isEmpty())
        return result;
    // The earliest secret and its own category's action, as the rule table shows it;
    // later ones show only as bars.
    const SecretMatch &first = matches.first();
    const std::optional<SecretRule> rule = SecretRule::builtInRule(first.ruleID);
    // Without a built-in rule of that ID, `matched` stays false and the ranges stay filled in.
    if (!rule)
        return result;
    result.matched = true;
    result.ruleID = rule->id;
    result.ruleName = rule->displayName;
    result.action = categoryActions.value(first.category, SettingsStore::categoryDefaultAction(first.category));
    return result;
}

QString RuleTestResult::actionDescription(GuardAction action, int seconds)
{
    switch (action) {
    case GuardAction::allow: return QCoreApplication::translate("PrivacyPage", "saved normally");
    case GuardAction::mask: return QCoreApplication::translate("PrivacyPage", "masked");
    case GuardAction::selfDestruct: return QCoreApplication::translate("PrivacyPage", "%1s self-destruct").arg(seconds);
    case GuardAction::drop: return QCoreApplication::translate("PrivacyPage", "dropped");
    }
    // Reached only by a value outside the enumerators above.
    return {};
}

QString RuleTestResult::matchLine() const
{
    // The delay is rounded to whole seconds, so 29.6 would read "30s".
    const int seconds = int(std::lround(GuardSettings::defaults().destroyDelay));
    return QCoreApplication::translate("PrivacyPage", "Matched \u00B7 %1 \u2192 %2")
        .arg(ruleName, actionDescription(action, seconds));
}

QString RuleTestResult::placeholder(bool empty)
{
    return empty ? QCoreApplication::translate("PrivacyPage", "Matches show here: the rule, and what would happen.")
                 : QCoreApplication::translate("PrivacyPage", "No rule matched \u2014 this would be saved normally");
}

#pragma once

#include "guard/GuardAction.h"
#include "guard/SecretCategory.h"
#include "guard/SecretSeverity.h"
#include "guard/SecretValidator.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One secret detector: a regular expression (QRegularExpression syntax) with a literal
// prefilter, the capture group that holds the secret, a validator and how it is masked.
struct SecretRule {
    QString id;
    QString displayName;
    SecretCategory category = SecretCategory::highEntropy;
    SecretSeverity severity = SecretSeverity::low;
    QString pattern;
    bool caseInsensitive = false;
    // At least one must occur in the text before the pattern runs; empty means always run.
    QStringList hints;
    int secretGroup = 0;
    SecretValidator validator = SecretValidator::none;
    GuardAction defaultAction = GuardAction::allow;
    QStringList maskKeepPrefixes;
    int maskKeepSuffix = 0;

    bool operator==(const SecretRule &) const = default;

    // The sixteen built-in rules. Their order matters: an earlier rule wins a tie.
    static const QList<SecretRule> &builtIn();
    // The first built-in rule with exactly this id (case-sensitive).
    static std::optional<SecretRule> builtInRule(const QString &id);

    // Keyed by field name; enumerations by raw value.
    QJsonObject toJson() const;
    // Every key is required; an unknown enumeration value gives no rule.
    static std::optional<SecretRule> fromJson(const QJsonObject &object);
};

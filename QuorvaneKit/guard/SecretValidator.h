#pragma once

#include <QString>

#include <optional>

// The extra test a rule's captured secret must pass before it counts as a match.
enum class SecretValidator {
    none,
    luhnCard,
    jwt,
    highEntropy,
    requiresDigit,
    notPlaceholder,
};

// The raw value is the case name ("luhnCard", ...).
QString rawValue(SecretValidator validator);
std::optional<SecretValidator> secretValidatorFromRawValue(const QString &raw);

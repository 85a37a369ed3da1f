#pragma once

#include <QList>
#include <QString>

#include <optional>

// The family of a secret; the key of the user's per-category actions.
// otp has no rule of its own: one-time codes are recognised by the guard engine.
enum class SecretCategory {
    cloudKey,
    vcsToken,
    aiKey,
    paymentKey,
    messagingToken,
    apiKey,
    jwt,
    privateKey,
    connectionString,
    creditCard,
    highEntropy,
    otp,
};

// All categories in declaration order.
QList<SecretCategory> allSecretCategories();
// The raw value is the case name ("cloudKey", ...).
QString rawValue(SecretCategory category);
// Exact, case-sensitive; anything else gives no value.
std::optional<SecretCategory> secretCategoryFromRawValue(const QString &raw);

#include "guard/SecretValidator.h"

namespace {

struct ValidatorName {
    SecretValidator validator;
    const char *name;
};

constexpr ValidatorName validatorNames[] = {
    {SecretValidator::none, "none"},
    {SecretValidator::luhnCard, "luhnCard"},
    {SecretValidator::jwt, "jwt"},
    {SecretValidator::highEntropy, "highEntropy"},
    {SecretValidator::requiresDigit, "requiresDigit"},
    {SecretValidator::notPlaceholder, "notPlaceholder"},
};

} // namespace

QString rawValue(SecretValidator validator)
{
    for (const auto &entry : validatorNames) {
        if (entry.validator == validator)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

std::optional<SecretValidator> secretValidatorFromRawValue(const QString &raw)
{
    for (const auto &entry : validatorNames) {
        if (raw == QLatin1StringView(entry.name))
            return entry.validator;
    }
    return std::nullopt;
}

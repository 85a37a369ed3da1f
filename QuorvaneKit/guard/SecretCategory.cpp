/*
 * Maps secret categories to their text names and back through one table, which all three functions
 * search or walk in order.
 */
#include "guard/SecretCategory.h"

namespace {

struct CategoryName {
    SecretCategory category;
    const char *name;
};

// The order here is the order allSecretCategories returns. A category left out would be missing
// from that list, get a null name from rawValue and never be read back.
constexpr CategoryName categoryNames[] = {
    {SecretCategory::cloudKey, "cloudKey"},
    {SecretCategory::vcsToken, "vcsToken"},
    {SecretCategory::aiKey, "aiKey"},
    {SecretCategory::paymentKey, "paymentKey"},
    {SecretCategory::messagingToken, "messagingToken"},
    {SecretCategory::apiKey, "apiKey"},
    {SecretCategory::jwt, "jwt"},
    {SecretCategory::privateKey, "privateKey"},
    {SecretCategory::connectionString, "connectionString"},
    {SecretCategory::creditCard, "creditCard"},
    {SecretCategory::highEntropy, "highEntropy"},
    {SecretCategory::otp, "otp"},
};

} // namespace

QList<SecretCategory> allSecretCategories()
{
    QList<SecretCategory> all;
    for (const auto &entry : categoryNames)
        all.append(entry.category);
    return all;
}

QString rawValue(SecretCategory category)
{
    for (const auto &entry : categoryNames) {
        if (entry.category == category)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

// The match is exact and case-sensitive: "jwt" is found, "JWT" gives none.
std::optional<SecretCategory> secretCategoryFromRawValue(const QString &raw)
{
    for (const auto &entry : categoryNames) {
        if (raw == QLatin1StringView(entry.name))
            return entry.category;
    }
    return std::nullopt;
}

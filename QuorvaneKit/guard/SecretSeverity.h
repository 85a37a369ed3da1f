#pragma once

#include <optional>

// How dangerous a leak of a secret is; the raw value orders the cases.
enum class SecretSeverity : int {
    low = 0,
    medium = 1,
    high = 2,
    critical = 3,
};

inline int rawValue(SecretSeverity severity)
{
    return static_cast<int>(severity);
}

inline std::optional<SecretSeverity> secretSeverityFromRawValue(int raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<SecretSeverity>(raw);
}

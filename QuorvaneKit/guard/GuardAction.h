#pragma once

#include <optional>

// What happens to a caught secret. A later case is stronger and wins when several apply.
enum class GuardAction : int {
    allow = 0,
    mask = 1,
    selfDestruct = 2,
    drop = 3,
};

inline int rawValue(GuardAction action)
{
    return static_cast<int>(action);
}

inline std::optional<GuardAction> guardActionFromRawValue(int raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<GuardAction>(raw);
}

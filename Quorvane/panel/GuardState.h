#pragma once

#include <QDateTime>

#include <optional>

// What the panel's guard status and guard dot show: recording, paused, or restricted
// (capture runs but cannot see clipboard changes).
struct GuardState
{
    enum class Kind { guarded, paused, restricted };

    Kind kind = Kind::guarded;
    // The end of a timed pause.
    std::optional<QDateTime> until;

    static GuardState guarded() { return {}; }
    static GuardState paused(std::optional<QDateTime> until) { return {Kind::paused, std::move(until)}; }
    static GuardState restricted() { return {Kind::restricted, std::nullopt}; }

    bool operator==(const GuardState &) const = default;
};

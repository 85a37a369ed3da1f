#pragma once

#include <QDateTime>

#include <optional>

// Whether capture runs, or is paused (until a time, or until resumed).
struct CaptureStatus
{
    bool paused = false;
    std::optional<QDateTime> until;

    static CaptureStatus active() { return {}; }
    static CaptureStatus pausedUntil(std::optional<QDateTime> until) { return {true, std::move(until)}; }

    bool operator==(const CaptureStatus &) const = default;
};

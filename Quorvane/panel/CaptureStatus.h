#pragma once

#include <QDateTime>

#include <optional>

// Whether capture runs, or is paused (until a time, or until resumed), or has not
// started (the first walkthrough holds it back; a damaged history stopped it), which is
// shown as paused with nothing offered that would resume it.
struct CaptureStatus
{
    bool paused = false;
    std::optional<QDateTime> until;
    bool started = true;

    static CaptureStatus active() { return {}; }
    static CaptureStatus pausedUntil(std::optional<QDateTime> until) { return {true, std::move(until)}; }
    static CaptureStatus notStarted() { return {true, std::nullopt, false}; }
    // The state of a capture service that runs or not, and is paused or not.
    static CaptureStatus of(bool running, bool paused, std::optional<QDateTime> until)
    {
        // Resuming capture that does not run would record nothing.
        if (!running)
            return notStarted();
        return paused ? pausedUntil(std::move(until)) : active();
    }

    bool operator==(const CaptureStatus &) const = default;
};

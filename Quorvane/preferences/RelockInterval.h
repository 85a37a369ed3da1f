#pragma once

#include <QList>

#include <optional>

// How long the panel may stay hidden before the lock asks again, in seconds.
enum class RelockInterval : int {
    immediately = 0,
    minute1 = 60,
    minutes5 = 300,
    minutes15 = 900,
    hour1 = 3600,
};

inline QList<RelockInterval> allRelockIntervals()
{
    return {RelockInterval::immediately, RelockInterval::minute1, RelockInterval::minutes5,
            RelockInterval::minutes15, RelockInterval::hour1};
}

inline int rawValue(RelockInterval interval)
{
    return static_cast<int>(interval);
}

inline double seconds(RelockInterval interval)
{
    return static_cast<double>(rawValue(interval));
}

// Exactly the five raw values; anything else gives no interval.
inline std::optional<RelockInterval> relockIntervalFromRawValue(int raw)
{
    for (RelockInterval interval : allRelockIntervals()) {
        if (rawValue(interval) == raw)
            return interval;
    }
    return std::nullopt;
}

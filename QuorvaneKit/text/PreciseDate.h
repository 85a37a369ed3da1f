#pragma once

#include <QDateTime>

// A parsed ISO date with the part of a millisecond a QDateTime cannot hold, kept for
// the rounding of "time.unixms".
struct PreciseDate
{
    QDateTime date;
    int subMillisecondNanos = 0;

    friend bool operator==(const PreciseDate &, const PreciseDate &) = default;
};

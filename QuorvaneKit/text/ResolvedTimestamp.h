#pragma once

#include <QDateTime>

// A date read from a timestamp text, and whether the text counted milliseconds.
struct ResolvedTimestamp
{
    QDateTime date;
    bool isMilliseconds = false;

    friend bool operator==(const ResolvedTimestamp &, const ResolvedTimestamp &) = default;
};

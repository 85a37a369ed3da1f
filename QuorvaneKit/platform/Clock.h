#pragma once

#include <QDateTime>
#include <QTimeZone>

class ClockTimer;
class QObject;

// The one source of time for the core: the wall-clock time, the user's time zone and
// the timers of every countdown, pause, retry and expiry. Injected everywhere, so a
// test sets the time and fires the timers instead of waiting.
//
// now() and timeZone() may be called from any thread.
class Clock
{
public:
    virtual ~Clock() = default;

    // The current time, in UTC.
    virtual QDateTime now() const = 0;
    // The time zone dates are shown and read in, as it is now.
    virtual QTimeZone timeZone() const = 0;
    // A stopped single-shot timer of this clock, living on the calling thread and
    // owned by `parent`.
    virtual ClockTimer *createTimer(QObject *parent) const = 0;
};

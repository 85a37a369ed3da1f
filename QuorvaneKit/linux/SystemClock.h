#pragma once

#include "platform/Clock.h"

// The machine's clock: the system time in UTC, the zone from TZ or /etc/localtime
// (re-read on every call, so a change while we run is seen), and Qt timers.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    QTimeZone timeZone() const override;
    ClockTimer *createTimer(QObject *parent) const override;
};

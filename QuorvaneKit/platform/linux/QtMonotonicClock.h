#pragma once

#include "platform/MonotonicClock.h"

#include <QElapsedTimer>

// The monotonic clock and Qt's precise single-shot timers.
class QtMonotonicClock final : public MonotonicClock
{
public:
    QtMonotonicClock();

    std::chrono::milliseconds elapsed() const override;
    void schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> action) override;

private:
    QElapsedTimer m_timer;
};

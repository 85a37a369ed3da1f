#include "platform/linux/QtMonotonicClock.h"

#include <QTimer>

QtMonotonicClock::QtMonotonicClock()
{
    m_timer.start();
}

std::chrono::milliseconds QtMonotonicClock::elapsed() const
{
    return std::chrono::milliseconds(m_timer.elapsed());
}

void QtMonotonicClock::schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> action)
{
    // Short waits must not be rounded to the coarse timer's 5 % slack.
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(action));
}

/*
 * Supplies the UTC time, the system's time zone and single-shot timers whose delay may exceed what
 * a QTimer can count. Starting a timer sets a deadline; each expiry of the QTimer either arms the
 * next step towards it or emits timeout.
 */
#include "linux/SystemClock.h"

#include "platform/ClockTimer.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <ctime>

namespace {

// A QTimer counts in int milliseconds; a longer wait is taken in steps towards a
// deadline on the monotonic clock.
class SystemClockTimer final : public ClockTimer
{
public:
    explicit SystemClockTimer(QObject *parent) : ClockTimer(parent)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_deadline.remainingTime() > 0) {
                armStep();
                return;
            }
            emit timeout();
        });
    }

    void start(std::chrono::milliseconds delay) override
    {
        // QDeadlineTimer takes -1 as "never expires", so negative delays are raised to 0.
        m_deadline = QDeadlineTimer(std::max<qint64>(delay.count(), 0), Qt::PreciseTimer);
        armStep();
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    // A wait of 30 days, 2592000000 ms, runs 2147483647 ms first and the remaining 444516353 ms
    // after that.
    void armStep() { m_timer.start(int(std::clamp<qint64>(m_deadline.remainingTime(), 0, INT_MAX))); }

    QTimer m_timer{this};
    QDeadlineTimer m_deadline;
};

} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

QTimeZone SystemClock::timeZone() const
{
    tzset();
    return QTimeZone::systemTimeZone();
}

ClockTimer *SystemClock::createTimer(QObject *parent) const
{
    return new SystemClockTimer(parent);
}

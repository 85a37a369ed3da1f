/*
 * Replaces real waiting with a time value that moves only in advance(), so code driven by timers
 * can be tested at once. createTimer() hands out timers that record their due time on this clock
 * when started; advance() then picks them one by one from the shared list and emits their
 * timeouts. One mutex covers the clock's time, zone and list and the timers' state, as threads may
 * share them. A timer takes itself off the list when destroyed.
 */
#pragma once

#include "platform/Clock.h"
#include "platform/ClockTimer.h"

#include <QDate>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <mutex>

// A clock that stands still until the test moves it. advance() fires every timer that
// falls due on the way, in due order (ties in start order), each with now() at its
// due time; a timer started by a timeout during advance() fires too when it falls due
// within the step. A timer living on another thread is fired there, queued.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc()),
                       QTimeZone zone = QTimeZone::utc())
        : m_now(start.toUTC()), m_zone(std::move(zone))
    {
    }
    ~FakeClock() override
    {
        // A timer may outlive the clock: with its pointer cleared, start() and stop() do nothing
        // and isActive() is false.
        for (Timer *timer : std::as_const(m_timers))
            timer->m_clock = nullptr;
    }

    QDateTime now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    QTimeZone timeZone() const override
    {
        std::lock_guard lock(m_mutex);
        return m_zone;
    }
    void setTimeZone(const QTimeZone &zone)
    {
        std::lock_guard lock(m_mutex);
        m_zone = zone;
    }

    ClockTimer *createTimer(QObject *parent) const override
    {
        auto *timer = new Timer(const_cast<FakeClock *>(this), parent);
        std::lock_guard lock(m_mutex);
        m_timers.append(timer);
        return timer;
    }

    void advance(std::chrono::milliseconds step)
    {
        const QDateTime target = now().addMSecs(step.count());
        for (;;) {
            // The list is searched afresh each turn, because a timeout may start or stop timers.
            // From 0 with a step of 100, timers due at 50, 50 and 30 fire as 30, then the two 50s
            // by sequence; if the first restarts itself for 40, it fires again at 70.
            Timer *due = nullptr;
            {
                std::lock_guard lock(m_mutex);
                for (Timer *timer : std::as_const(m_timers)) {
                    if (timer->m_active && timer->m_due <= target
                        && (!due || timer->m_due < due->m_due
                            || (timer->m_due == due->m_due && timer->m_sequence < due->m_sequence)))
                        due = timer;
                }
                if (!due)
                    break;
                m_now = std::max(m_now, due->m_due);
                // Cleared before the signal, so one start gives one timeout and a restart made by
                // the handler stays in force.
                due->m_active = false;
            }
            // The lock is released by now, since a handler calling now() or start() takes the same
            // non-recursive mutex. A queued timeout isn't waited for, so now() may be past its due
            // time when it runs.
            if (due->thread() == QThread::currentThread())
                emit due->timeout();
            else
                QMetaObject::invokeMethod(due, [timer = QPointer<Timer>(due)] {
                    if (timer)
                        emit timer->timeout();
                }, Qt::QueuedConnection);
        }
        std::lock_guard lock(m_mutex);
        // A handler may itself have advanced the clock beyond target; the later time wins, so the
        // clock never goes back.
        m_now = std::max(m_now, target);
    }

    // Timers waiting to fire.
    int activeTimerCount() const
    {
        std::lock_guard lock(m_mutex);
        return int(std::count_if(m_timers.cbegin(), m_timers.cend(), [](const Timer *t) { return t->m_active; }));
    }
    // The delays the active timers still wait, in no order.
    QList<qint64> dueInMs() const
    {
        std::lock_guard lock(m_mutex);
        QList<qint64> delays;
        for (const Timer *timer : m_timers)
            if (timer->m_active)
                delays.append(m_now.msecsTo(timer->m_due));
        return delays;
    }
    // The delay the earliest active timer still waits, or -1 when none waits.
    qint64 nextDueInMs() const
    {
        std::lock_guard lock(m_mutex);
        qint64 next = -1;
        for (const Timer *timer : m_timers)
            if (timer->m_active) {
                const qint64 in = m_now.msecsTo(timer->m_due);
                // A negative next means none found yet: delays of 250 and 100 give 250, then 100.
                next = next < 0 ? in : std::min(next, in);
            }
        return next;
    }

private:
    class Timer final : public ClockTimer
    {
    public:
        Timer(FakeClock *clock, QObject *parent) : ClockTimer(parent), m_clock(clock) {}
        ~Timer() override
        {
            if (m_clock) {
                std::lock_guard lock(m_clock->m_mutex);
                m_clock->m_timers.removeOne(this);
            }
        }
        void start(std::chrono::milliseconds delay) override
        {
            if (!m_clock)
                return;
            std::lock_guard lock(m_clock->m_mutex);
            m_due = m_clock->m_now.addMSecs(std::max<qint64>(delay.count(), 0));
            // A restart takes a new number, so the timer falls behind others already due at the
            // same moment.
            m_sequence = ++m_clock->m_sequence;
            m_active = true;
        }
        void stop() override
        {
            if (!m_clock)
                return;
            std::lock_guard lock(m_clock->m_mutex);
            m_active = false;
        }
        bool isActive() const override
        {
            if (!m_clock)
                return false;
            std::lock_guard lock(m_clock->m_mutex);
            return m_active;
        }

        FakeClock *m_clock;
        QDateTime m_due;
        quint64 m_sequence = 0;
        bool m_active = false;
    };

    mutable std::mutex m_mutex;
    QDateTime m_now;
    QTimeZone m_zone;
    mutable QList<Timer *> m_timers;
    quint64 m_sequence = 0;
};

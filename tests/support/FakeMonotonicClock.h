#pragma once

#include "platform/MonotonicClock.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

// A clock that moves only when told. Scheduled actions run in time order, each with
// the clock set to its due time; an action whose context is gone is dropped.
class FakeMonotonicClock final : public MonotonicClock
{
public:
    std::chrono::milliseconds now{1000};

    std::chrono::milliseconds elapsed() const override { return now; }

    void schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> action) override
    {
        m_pending.emplace(std::pair(now + delay, m_sequence++), Task{QPointer<QObject>(context), std::move(action)});
    }

    bool hasPending() const { return !m_pending.empty(); }

    // Runs what falls due up to `now + span`, then stands at that time.
    void advance(std::chrono::milliseconds span)
    {
        const std::chrono::milliseconds until = now + span;
        while (!m_pending.empty() && m_pending.begin()->first.first <= until)
            runFirst();
        now = until;
    }

    // Runs everything scheduled, also what the actions schedule, up to a safety limit.
    void runUntilIdle(int limit = 100000)
    {
        while (!m_pending.empty() && limit-- > 0)
            runFirst();
    }

private:
    struct Task
    {
        QPointer<QObject> context;
        std::function<void()> action;
    };

    void runFirst()
    {
        auto first = m_pending.begin();
        now = std::max(now, first->first.first);
        Task task = std::move(first->second);
        m_pending.erase(first);
        if (task.context)
            task.action();
    }

    std::map<std::pair<std::chrono::milliseconds, quint64>, Task> m_pending;
    quint64 m_sequence = 0;
};

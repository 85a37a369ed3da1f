#pragma once

#include "platform/TargetWindows.h"

#include "FakeClock.h"

#include <QList>
#include <QSet>

#include <chrono>
#include <optional>

// Windows on a fake clock. An activation brings its window to the front once
// `activationDelay` has passed on the clock (never without one), if it still exists.
class FakeTargetWindows final : public TargetWindows
{
public:
    explicit FakeTargetWindows(FakeClock &clock) : m_clock(clock) { }

    std::optional<PasteTarget> frontmost; // what frontmostTarget() answers
    quint64 activeWindow = 0;
    QSet<quint64> existing;
    std::optional<std::chrono::milliseconds> activationDelay = std::chrono::milliseconds(20);
    QList<quint64> activations;

    std::optional<PasteTarget> frontmostTarget() override { return frontmost; }

    // Another window becomes the active one: `target`, or none for one of ours, a dock
    // or the desktop.
    void makeActive(const std::optional<PasteTarget> &target)
    {
        frontmost = target;
        if (onActiveWindowChanged)
            onActiveWindowChanged();
    }

    bool isFrontmost(const PasteTarget &target) override
    {
        settle();
        return activeWindow == target.window;
    }

    bool exists(const PasteTarget &target) override { return existing.contains(target.window); }

    void activate(const PasteTarget &target) override
    {
        activations.append(target.window);
        if (activationDelay)
            m_pending = std::pair(target.window, m_clock.now().addMSecs(activationDelay->count()));
    }

private:
    void settle()
    {
        if (m_pending && m_clock.now() >= m_pending->second) {
            if (existing.contains(m_pending->first))
                activeWindow = m_pending->first;
            m_pending.reset();
        }
    }

    FakeClock &m_clock;
    std::optional<std::pair<quint64, QDateTime>> m_pending;
};

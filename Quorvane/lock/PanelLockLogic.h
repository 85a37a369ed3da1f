#pragma once

#include "preferences/RelockInterval.h"

#include <QDateTime>

#include <optional>

// The relock rule of the panel lock as a plain value: every call that depends on time
// takes the current time, so the rule runs without any system service.
struct PanelLockLogic
{
    bool enabled = false;
    RelockInterval interval = RelockInterval::minutes5;
    // The user has authenticated since the last lock.
    bool unlocked = false;
    // When the panel was hidden while unlocked; none while shown, after a lock and
    // after an unlock.
    std::optional<QDateTime> hiddenAt;

    PanelLockLogic() = default;
    PanelLockLogic(bool enabled, RelockInterval interval);

    bool isLocked(const QDateTime &now) const;
    // Whether the panel must show locked; forgets the hide time, so the next hide
    // starts a new interval.
    bool panelWillShow(const QDateTime &now);
    // A further hide keeps the first hide time.
    void panelDidHide(const QDateTime &now);
    // An unlock made while the panel is hidden (the settings turning the lock on) counts
    // as a show: the interval runs from the panel's next hide.
    void markUnlocked();
    void lock();

    bool operator==(const PanelLockLogic &other) const = default;

private:
    // A clock set back below the hide time counts as not elapsed.
    bool intervalElapsed(const QDateTime &now) const;
};

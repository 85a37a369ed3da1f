/*
 * Judges the lock from two facts, unlocked and hiddenAt: panelDidHide starts the interval, and the
 * next panelWillShow settles it, turning unlocked off once the interval has run out. isLocked
 * gives the same answer without changing anything.
 */
#include "lock/PanelLockLogic.h"

PanelLockLogic::PanelLockLogic(bool enabled, RelockInterval interval)
    : enabled(enabled)
    , interval(interval)
{
}

bool PanelLockLogic::intervalElapsed(const QDateTime &now) const
{
    // Both callers test hiddenAt first, since it is dereferenced here. For a 300 s interval,
    // 299,999 ms gives 299.999 and has not elapsed.
    const double elapsed = double(hiddenAt->msecsTo(now)) / 1000.0;
    return elapsed >= 0 && elapsed >= seconds(interval);
}

bool PanelLockLogic::isLocked(const QDateTime &now) const
{
    if (!enabled)
        return false;
    if (!unlocked)
        return true;
    if (!hiddenAt)
        return false;
    return intervalElapsed(now);
}

bool PanelLockLogic::panelWillShow(const QDateTime &now)
{
    bool locked = false;
    if (enabled) {
        if (!unlocked) {
            locked = true;
        } else if (hiddenAt && intervalElapsed(now)) {
            unlocked = false;
            locked = true;
        }
    }
    hiddenAt.reset();
    return locked;
}

void PanelLockLogic::panelDidHide(const QDateTime &now)
{
    if (unlocked && !hiddenAt)
        hiddenAt = now;
}

void PanelLockLogic::markUnlocked()
{
    unlocked = true;
    hiddenAt.reset();
}

void PanelLockLogic::lock()
{
    unlocked = false;
    hiddenAt.reset();
}

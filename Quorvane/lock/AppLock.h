#pragma once

#include "lock/PanelLockLogic.h"
#include "preferences/RelockInterval.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class DeviceOwnerAuthentication;
class SessionLockEvents;
class SettingsStore;

// The panel lock: owns the relock rule, locks on the system's sleep and screen-lock
// events, runs the authentication and publishes what the locked view shows. It never
// engages while authentication is unavailable. Main thread only.
class AppLock : public QObject
{
    Q_OBJECT

public:
    // The lock listens to `events` (when given) for its life.
    AppLock(const Clock &clock, DeviceOwnerAuthentication &authentication,
            SessionLockEvents *events = nullptr, QObject *parent = nullptr);
    ~AppLock() override;

    bool isLocked() const { return m_isLocked; }
    bool isAuthenticating() const { return m_isAuthenticating; }
    const std::optional<QString> &failureMessage() const { return m_failureMessage; }

    // The relock rule; the panel records each hide on it with the time from clock().
    PanelLockLogic &logic() { return m_logic; }
    const PanelLockLogic &logic() const { return m_logic; }
    const Clock &clock() const { return m_clock; }

    // At start-up and on every change of a lock setting.
    void configure(bool enabled, RelockInterval interval);
    // Configures from the lock settings now and after every assignment of one.
    void follow(SettingsStore &settings);
    // Whether the history must stay hidden right now (the status menu's question).
    bool wouldRequireUnlock();
    // Before the panel shows: decides whether it opens locked.
    void refreshOnShow();
    // The locked view's unlock: starts one authentication when locked and none runs;
    // while one runs, brings its prompt back to the front.
    void requestUnlock();
    // Whether device-owner authentication can run at all here (asked afresh).
    bool canAuthenticate() const;
    // Answers (on the main thread) whether the owner authenticated; false at once when
    // one already runs or none is available. A cancel leaves no failure message.
    void authenticate(const QString &reason, std::function<void(bool)> done);
    // Records an authentication made elsewhere (the settings turning the lock on): the
    // user is not asked again before the panel has been hidden for the interval.
    void markUnlocked();
    // The system events: locks at once while the lock is on.
    void lockNow();

signals:
    void isLockedChanged(bool isLocked);
    void isAuthenticatingChanged(bool isAuthenticating);
    void failureMessageChanged(const std::optional<QString> &failureMessage);

private:
    void unlock();
    void setLocked(bool value);
    void setAuthenticating(bool value);
    void setFailureMessage(const std::optional<QString> &value);

    const Clock &m_clock;
    DeviceOwnerAuthentication &m_authentication;
    SessionLockEvents *m_events = nullptr;
    PanelLockLogic m_logic;
    bool m_isLocked = false;
    bool m_isAuthenticating = false;
    std::optional<QString> m_failureMessage;
};

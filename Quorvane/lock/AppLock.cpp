/*
 * Keeps the published lock state in step with the relock logic, the authentication service and the
 * session's lock events. Showing the panel asks the logic whether to lock; an unlock request
 * queues a prompt, and success marks the logic unlocked before the published state changes. One
 * flag keeps a second authentication from starting while one runs. The setters emit only on a real
 * change, and both paths that lock first check that authentication is available at that moment.
 */
#include "lock/AppLock.h"

#include "platform/Clock.h"
#include "platform/DeviceOwnerAuthentication.h"
#include "platform/SessionLockEvents.h"
#include "preferences/SettingsStore.h"

#include <QPointer>

AppLock::AppLock(const Clock &clock, DeviceOwnerAuthentication &authentication, SessionLockEvents *events,
                 QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_authentication(authentication)
    , m_events(events)
{
    if (m_events)
        m_events->onLock = [this] { lockNow(); };
}

AppLock::~AppLock()
{
    // The callback captures this, so it must be cleared here; the events object therefore has to
    // outlive the lock.
    if (m_events)
        m_events->onLock = nullptr;
}

void AppLock::configure(bool enabled, RelockInterval interval)
{
    // Remembered so that only a switch from off to on resets the unlocked state; changing the
    // interval alone keeps it.
    const bool wasEnabled = m_logic.enabled;
    m_logic.enabled = enabled;
    m_logic.interval = interval;
    if (!enabled) {
        setLocked(false);
        setFailureMessage(std::nullopt);
    } else if (!wasEnabled) {
        // The next show locks until the user authenticates.
        m_logic.unlocked = false;
        m_logic.hiddenAt.reset();
    }
}

void AppLock::follow(SettingsStore &settings)
{
    connect(&settings, &SettingsStore::assigned, this, [this, &settings](SettingsKey key) {
        if (key == SettingsKey::touchIDLockEnabled || key == SettingsKey::relockInterval)
            configure(settings.touchIDLockEnabled(), settings.relockInterval());
    });
    configure(settings.touchIDLockEnabled(), settings.relockInterval());
}

bool AppLock::wouldRequireUnlock()
{
    if (!m_logic.isLocked(m_clock.now()))
        return false;
    return m_authentication.canEvaluate();
}

void AppLock::refreshOnShow()
{
    setFailureMessage(std::nullopt);
    // The logic is told of every show, even when authentication turns out to be unavailable.
    const bool mustLock = m_logic.panelWillShow(m_clock.now());
    setLocked(mustLock && m_authentication.canEvaluate());
}

void AppLock::requestUnlock()
{
    if (!m_isLocked)
        return;
    // The prompt may have gone behind another window; asking again brings it back.
    if (m_isAuthenticating) {
        m_authentication.raisePrompt();
        return;
    }
    // Queued so that the prompt opens from the event loop after the caller has returned; several
    // requests can be waiting by then.
    QMetaObject::invokeMethod(this, &AppLock::unlock, Qt::QueuedConnection);
}

void AppLock::unlock()
{
    // A second press queued before the first prompt opened.
    if (m_isAuthenticating) {
        m_authentication.raisePrompt();
        return;
    }
    authenticate(tr("Unlock your Quorvane history"), [this, self = QPointer<AppLock>(this)](bool ok) {
        if (!self)
            return;
        if (ok) {
            m_logic.markUnlocked();
            setLocked(false);
            setFailureMessage(std::nullopt);
        } else if (!m_failureMessage) {
            // A failure has already set its own message, which stays; after a cancel there is
            // none, so this hint appears.
            setFailureMessage(tr("Not unlocked. Press ↵ to try again."));
        }
    });
}

bool AppLock::canAuthenticate() const
{
    return m_authentication.canEvaluate();
}

void AppLock::authenticate(const QString &reason, std::function<void(bool)> done)
{
    if (m_isAuthenticating || !m_authentication.canEvaluate()) {
        done(false);
        return;
    }
    // Set before evaluate(): if the answer came during that call, setting it afterwards would
    // leave the flag stuck on.
    setAuthenticating(true);
    m_authentication.evaluate(
        reason, [self = QPointer<AppLock>(this), done = std::move(done)](DeviceOwnerAuthentication::Result result) {
            // Once the lock is gone, done is not called at all.
            if (!self)
                return;
            switch (result) {
            case DeviceOwnerAuthentication::Result::succeeded:
                break;
            case DeviceOwnerAuthentication::Result::cancelled:
                self->setFailureMessage(std::nullopt);
                break;
            case DeviceOwnerAuthentication::Result::failed:
                self->setFailureMessage(tr("Authentication failed."));
                break;
            }
            // Cleared before done runs, so that done may start another authentication.
            self->setAuthenticating(false);
            done(result == DeviceOwnerAuthentication::Result::succeeded);
        });
}

void AppLock::markUnlocked()
{
    m_logic.markUnlocked();
    setLocked(false);
}

void AppLock::lockNow()
{
    if (!m_logic.enabled)
        return;
    m_logic.lock();
    // The logic is locked in either case; the published state follows only if the owner can
    // authenticate.
    setLocked(m_authentication.canEvaluate());
}

void AppLock::setLocked(bool value)
{
    if (m_isLocked == value)
        return;
    m_isLocked = value;
    emit isLockedChanged(value);
}

void AppLock::setAuthenticating(bool value)
{
    if (m_isAuthenticating == value)
        return;
    m_isAuthenticating = value;
    emit isAuthenticatingChanged(value);
}

void AppLock::setFailureMessage(const std::optional<QString> &value)
{
    if (m_failureMessage == value)
        return;
    m_failureMessage = value;
    emit failureMessageChanged(value);
}

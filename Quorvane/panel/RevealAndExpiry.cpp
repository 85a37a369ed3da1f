/*
 * Runs two independent timers, one that hides a revealed text and one that purges expired clips. A
 * reveal takes two calls: requestReveal only reports the user's answer by signal, and whoever
 * receives a success passes the text to showRevealed. The expiry timer is set anew from each list
 * given to scheduleExpiry, so it depends on being handed the current list after every purge.
 */
#include "panel/RevealAndExpiry.h"

#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "platform/DeviceOwnerAuthentication.h"
#include "store/ClipStore.h"

#include <QPointer>

#include <algorithm>

RevealAndExpiry::RevealAndExpiry(ClipStore &store, const Clock &clock, DeviceOwnerAuthentication &authentication,
                                 QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock), m_authentication(authentication)
{
    m_revealTimer = m_clock.createTimer(this);
    connect(m_revealTimer, &ClockTimer::timeout, this, &RevealAndExpiry::clearReveal);
    m_expiryTimer = m_clock.createTimer(this);
    connect(m_expiryTimer, &ClockTimer::timeout, this, &RevealAndExpiry::purgeExpired);
}

bool RevealAndExpiry::requestReveal(qint64 id, const QString &reason)
{
    if (!m_authentication.canEvaluate())
        return false;
    m_authenticating = true;
    // The answer may arrive after this object is gone; the guarded pointer is then null and the
    // answer is dropped.
    QPointer<RevealAndExpiry> self(this);
    m_authentication.evaluate(reason, [self, id](DeviceOwnerAuthentication::Result result) {
        if (!self)
            return;
        // Cleared before the signal, so a slot that asks isAuthenticating already gets false.
        self->m_authenticating = false;
        emit self->authenticationAnswered(id, result == DeviceOwnerAuthentication::Result::succeeded);
    });
    return true;
}

void RevealAndExpiry::showRevealed(const QString &text)
{
    setRevealedText(text);
    setRevealedUntil(m_clock.now().addSecs(revealSeconds));
    m_revealTimer->start(std::chrono::seconds(revealSeconds));
}

// Serves both the timer and callers that hide the text early. The setters emit only on a change,
// so a call with nothing revealed emits nothing.
void RevealAndExpiry::clearReveal()
{
    m_revealTimer->stop();
    setRevealedText(std::nullopt);
    setRevealedUntil(std::nullopt);
}

void RevealAndExpiry::scheduleExpiry(const QList<ClipItem> &recent)
{
    m_expiryTimer->stop();
    // One reading of the clock serves every comparison and the delay below.
    const QDateTime now = m_clock.now();
    std::optional<QDateTime> earliest;
    bool anyExpired = false;
    for (const ClipItem &item : recent) {
        if (!item.expiresAt)
            continue;
        // A clip whose expiry is exactly now counts as expired.
        if (*item.expiresAt > now)
            earliest = earliest ? std::min(*earliest, *item.expiresAt) : *item.expiresAt;
        else
            anyExpired = true;
    }
    // Every clip already past its expiry goes now, not with the next one.
    if (anyExpired)
        purgeExpired();
    // An earliest expiry 3 s away gives a delay of 3000 + 250 = 3250 ms.
    if (earliest)
        m_expiryTimer->start(std::chrono::milliseconds(now.msecsTo(*earliest) + expiryGraceMs));
}

void RevealAndExpiry::purgeExpired()
{
    // The store checkpoints its log after any deletion; the observation then brings
    // the list without the expired clips, and that list sets the next timer.
    m_store.purgeExpired(m_clock.now());
}

void RevealAndExpiry::setRevealedText(const std::optional<QString> &text)
{
    if (m_revealedText == text)
        return;
    m_revealedText = text;
    emit revealedTextChanged();
}

void RevealAndExpiry::setRevealedUntil(const std::optional<QDateTime> &until)
{
    if (m_revealedUntil == until)
        return;
    m_revealedUntil = until;
    emit revealedUntilChanged();
}

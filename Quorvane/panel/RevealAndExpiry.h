#pragma once

#include "display/ClipItem.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ClipStore;
class Clock;
class ClockTimer;
class DeviceOwnerAuthentication;

// The timed side of protected clips: revealing one's text for a few seconds after the
// user authenticates, and purging self-destructing clips when the earliest of them
// expires (the store's next list then sets the timer for the one after).
//
// Main thread only.
class RevealAndExpiry final : public QObject
{
    Q_OBJECT

public:
    static constexpr int revealSeconds = 10;
    // The purge runs this long after the expiry, so the clip is surely past it.
    static constexpr int expiryGraceMs = 250;

    RevealAndExpiry(ClipStore &store, const Clock &clock, DeviceOwnerAuthentication &authentication,
                    QObject *parent = nullptr);

    const std::optional<QString> &revealedText() const { return m_revealedText; }
    const std::optional<QDateTime> &revealedUntil() const { return m_revealedUntil; }
    // True while the authentication prompt of a reveal is up.
    bool isAuthenticating() const { return m_authenticating; }

    // Asks the user to authenticate for the clip `id`; false when no authentication is
    // possible. The answer comes as authenticationAnswered.
    bool requestReveal(qint64 id, const QString &reason);
    // Shows `text` for the reveal time.
    void showRevealed(const QString &text);
    void clearReveal();

    // Purges what has expired among `recent` now and sets the timer for the earliest
    // expiry still to come.
    void scheduleExpiry(const QList<ClipItem> &recent);
    void purgeExpired();

signals:
    void authenticationAnswered(qint64 id, bool succeeded);
    void revealedTextChanged();
    void revealedUntilChanged();

private:
    void setRevealedText(const std::optional<QString> &text);
    void setRevealedUntil(const std::optional<QDateTime> &until);

    ClipStore &m_store;
    const Clock &m_clock;
    DeviceOwnerAuthentication &m_authentication;
    std::optional<QString> m_revealedText;
    std::optional<QDateTime> m_revealedUntil;
    bool m_authenticating = false;
    ClockTimer *m_revealTimer = nullptr;
    ClockTimer *m_expiryTimer = nullptr;
};

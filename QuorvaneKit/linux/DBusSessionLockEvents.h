#pragma once

#include "platform/SessionLockEvents.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The lock events on D-Bus: logind's PrepareForSleep, the Lock signal of our logind
// session and the session turning inactive (switched away), and ActiveChanged(true)
// of the freedesktop and GNOME screen savers. Only the owners of those names are
// heard. Without logind or a screen saver the events they would send never come; the
// lock then relies on the panel's relock interval.
class DBusSessionLockEvents final : public QObject, public SessionLockEvents
{
    Q_OBJECT

public:
    // The system bus's logind, the session bus's screen savers, our session from
    // XDG_SESSION_ID (else the session of this process).
    explicit DBusSessionLockEvents(QObject *parent = nullptr);
    // `sessionId` empty: the logind session of this process.
    DBusSessionLockEvents(QDBusConnection system, QDBusConnection session, const QString &sessionId,
                          QObject *parent = nullptr);

    // Whether our logind session was found and its Lock and Active are followed.
    bool watchesSession() const { return !m_sessionPath.isEmpty(); }

private slots:
    void prepareForSleep(bool starting);
    void sessionLock();
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                  const QStringList &invalidated);
    void screenSaverActiveChanged(bool active);

private:
    void findSession(const QString &sessionId);
    void watchSession(const QString &path);
    void lock();

    QDBusConnection m_system;
    QDBusConnection m_session;
    QString m_sessionPath;
};

/*
 * Turns several D-Bus signals into one onLock callback. The constructor subscribes to sleep and
 * screen saver signals at once, then asks logind for the session; only its reply leads to
 * watchSession(), which adds the session's own signals. The system and session buses are handled
 * separately, so losing one leaves the other's events working. The slots are reached through Qt's
 * event delivery and all end in lock().
 */
#include "linux/DBusSessionLockEvents.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcLockEvents, "app.quorvane.Quorvane.Kit.lock-events")

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");

} // namespace

DBusSessionLockEvents::DBusSessionLockEvents(QObject *parent)
    : DBusSessionLockEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                            qEnvironmentVariable("XDG_SESSION_ID"), parent)
{
}

DBusSessionLockEvents::DBusSessionLockEvents(QDBusConnection system, QDBusConnection session,
                                             const QString &sessionId, QObject *parent)
    : QObject(parent)
    , m_system(std::move(system))
    , m_session(std::move(session))
{
    if (m_system.isConnected()) {
        m_system.connect(login1Service, login1Path, login1Manager, QStringLiteral("PrepareForSleep"), this,
                         SLOT(prepareForSleep(bool)));
        findSession(sessionId);
    } else {
        qCInfo(lcLockEvents, "No system bus: sleep and session switches will not lock the history");
    }

    if (m_session.isConnected()) {
        // The screen savers' object paths differ between desktops; their names do not.
        for (const QString &name : {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")}) {
            // The empty path matches signals from any object of that service.
            m_session.connect(name, QString(), name, QStringLiteral("ActiveChanged"), this,
                              SLOT(screenSaverActiveChanged(bool)));
        }
    } else {
        qCInfo(lcLockEvents, "No session bus: the screen saver will not lock the history");
    }
}

void DBusSessionLockEvents::findSession(const QString &sessionId)
{
    // Both calls return an object path, so one reply handler serves them. The process id is cast
    // to quint32 because the method takes an unsigned 32-bit argument.
    QDBusMessage call = sessionId.isEmpty()
        ? QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("GetSessionByPID"))
              << quint32(getpid())
        : QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("GetSession"))
              << sessionId;
    // The call does not block, so watchesSession() stays false after construction until the reply
    // has been handled.
    auto *watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *finished;
        // Without a session, the sleep and screen saver subscriptions made by the constructor stay
        // in force.
        if (reply.isError()) {
            qCInfo(lcLockEvents, "No logind session (%s): session locks and switches will not lock the history",
                   qPrintable(reply.error().message()));
            return;
        }
        watchSession(reply.value().path());
    });
}

void DBusSessionLockEvents::watchSession(const QString &path)
{
    // QtDBus matches these slots by their signature text, so a changed parameter list must be
    // changed in the SLOT() string too.
    m_system.connect(login1Service, path, login1Session, QStringLiteral("Lock"), this, SLOT(sessionLock()));
    m_system.connect(login1Service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("PropertiesChanged"), this,
                     SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    m_sessionPath = path;
}

void DBusSessionLockEvents::prepareForSleep(bool starting)
{
    // logind sends the signal again with false on waking, which needs no lock.
    if (starting)
        lock();
}

void DBusSessionLockEvents::sessionLock()
{
    lock();
}

void DBusSessionLockEvents::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                     const QStringList &)
{
    // PropertiesChanged covers every interface of the session object, so others are filtered out.
    if (interface != login1Session)
        return;
    // The map holds only what changed, so a missing "Active" means no news, not an inactive
    // session. The type check keeps other values from being converted to false.
    const auto active = changed.constFind(QStringLiteral("Active"));
    if (active != changed.constEnd() && active->typeId() == QMetaType::Bool && !active->toBool())
        lock();
}

void DBusSessionLockEvents::screenSaverActiveChanged(bool active)
{
    if (active)
        lock();
}

void DBusSessionLockEvents::lock()
{
    // One occasion can raise several signals, such as a session lock and a screen saver start, so
    // onLock must tolerate repeated calls. Without a callback nothing happens.
    if (onLock)
        onLock();
}

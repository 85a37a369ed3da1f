/*
 * Sends notices to the desktop's notification server as asynchronous D-Bus calls. When notices
 * replace each other, the next call needs the id from the previous reply, so only one call runs at
 * a time and show() parks the newest notice until the reply handler in send() picks it up.
 * Otherwise calls go out independently.
 */
#include "linux/DBusNotices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

namespace {

Q_LOGGING_CATEGORY(noticesLog, "app.quorvane.Quorvane.notices")

} // namespace

DBusNotices::DBusNotices(QObject *parent) : DBusNotices(QDBusConnection::sessionBus(), parent) { }

DBusNotices::DBusNotices(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus) { }

DBusNotices::DBusNotices(const QDBusConnection &bus, Stacking stacking, QObject *parent)
    : QObject(parent), m_bus(bus), m_stacking(stacking)
{
}

QDBusMessage DBusNotices::notifyCall(const QString &summary, const QString &body, uint replacesId)
{
    // A replacesId of 0 asks for a new notice. The urgency hint must travel as a D-Bus byte, hence
    // uchar instead of int, and -1 leaves the display time to the server.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(service), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    call << QStringLiteral("Quorvane") << replacesId << QStringLiteral("edit-paste") << summary << body << QStringList()
         << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)}} << -1;
    return call;
}

void DBusNotices::post(const QDBusConnection &bus, const QString &summary, const QString &body)
{
    QDBusMessage call = notifyCall(summary, body);
    call.setAutoStartService(true);
    bus.send(call);
}

void DBusNotices::show(const QString &summary, const QString &body)
{
    if (!m_bus.isConnected()) {
        qCWarning(noticesLog, "notice not shown: no session bus");
        return;
    }
    if (m_stacking == Stacking::replacesTheLast && m_calling) {
        // Overwrites a notice already waiting: with A in flight, B and then C arriving, B is
        // dropped and C follows A.
        m_waiting.emplace(summary, body);
        return;
    }
    send(summary, body);
}

void DBusNotices::send(const QString &summary, const QString &body)
{
    const bool replacing = m_stacking == Stacking::replacesTheLast;
    m_calling = replacing;
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(notifyCall(summary, body, replacing ? m_lastId : 0u)), this);
    // The watcher is a child of this object, which is also the context, so the handler cannot run
    // after destruction.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, replacing](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<uint> reply = *finished;
        finished->deleteLater();
        if (reply.isError())
            qCWarning(noticesLog, "notice not shown: %s", qPrintable(reply.error().message()));
        if (!replacing)
            return;
        if (!reply.isError())
            m_lastId = reply.value();
        // Cleared after an error too; otherwise later notices would wait for ever.
        m_calling = false;
        if (m_waiting) {
            // Empties the slot before sending, since send() marks a new call as running and later
            // notices may need the slot.
            const auto [summary, body] = *std::exchange(m_waiting, std::nullopt);
            send(summary, body);
        }
    });
}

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

QDBusMessage DBusNotices::notifyCall(const QString &summary, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(service), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    call << QStringLiteral("Quorvane") << 0u << QStringLiteral("edit-paste") << summary << body << QStringList()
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
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notifyCall(summary, body)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            qCWarning(noticesLog, "notice not shown: %s", qPrintable(reply.error().message()));
        finished->deleteLater();
    });
}

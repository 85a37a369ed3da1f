#pragma once

#include "platform/Notices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

// Desktop notifications through org.freedesktop.Notifications on the session bus. The
// call is not waited for; a bus without a notification server logs a warning.
class DBusNotices final : public QObject, public Notices
{
    Q_OBJECT

public:
    static constexpr const char *service = "org.freedesktop.Notifications";
    static constexpr const char *path = "/org/freedesktop/Notifications";

    explicit DBusNotices(QObject *parent = nullptr);
    DBusNotices(const QDBusConnection &bus, QObject *parent = nullptr);

    void show(const QString &summary, const QString &body) override;

    // Shows a notice from any thread, the main one busy or not: sent, never answered.
    static void post(const QDBusConnection &bus, const QString &summary, const QString &body);

private:
    static QDBusMessage notifyCall(const QString &summary, const QString &body);

    QDBusConnection m_bus;
};

#pragma once

#include "platform/Notices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <optional>
#include <utility>

// Desktop notifications through org.freedesktop.Notifications on the session bus. The
// call is not waited for; a bus without a notification server logs a warning.
class DBusNotices final : public QObject, public Notices
{
    Q_OBJECT

public:
    static constexpr const char *service = "org.freedesktop.Notifications";
    static constexpr const char *path = "/org/freedesktop/Notifications";

    // Whether each notice stands beside the others, or takes the place of the last one
    // this object showed (for a state that changes: only its newest word stays).
    enum class Stacking { besideTheOthers, replacesTheLast };

    explicit DBusNotices(QObject *parent = nullptr);
    DBusNotices(const QDBusConnection &bus, QObject *parent = nullptr);
    DBusNotices(const QDBusConnection &bus, Stacking stacking, QObject *parent = nullptr);

    void show(const QString &summary, const QString &body) override;

    // Shows a notice from any thread, the main one busy or not: sent, never answered.
    static void post(const QDBusConnection &bus, const QString &summary, const QString &body);

private:
    static QDBusMessage notifyCall(const QString &summary, const QString &body, uint replacesId = 0);
    void send(const QString &summary, const QString &body);

    QDBusConnection m_bus;
    Stacking m_stacking = Stacking::besideTheOthers;
    // Replacing: the server's id of the last notice, and while a call is answered the
    // newest notice waiting for that id (those before it would only be replaced).
    uint m_lastId = 0;
    bool m_calling = false;
    std::optional<std::pair<QString, QString>> m_waiting;
};

/*
 * Turns logind's PrepareForSleep signal into calls of onWake. The constructor subscribes once and
 * keeps the outcome for isListening(); without a bus connection it returns early and that stays
 * false.
 */
#include "linux/LogindWakeEvents.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWakeEvents, "app.quorvane.Quorvane.Kit.wake-events")

LogindWakeEvents::LogindWakeEvents(QObject *parent) : LogindWakeEvents(QDBusConnection::systemBus(), parent)
{
}

LogindWakeEvents::LogindWakeEvents(QDBusConnection system, QObject *parent)
    : QObject(parent), m_system(std::move(system))
{
    if (!m_system.isConnected()) {
        qCInfo(lcWakeEvents, "No system bus: timers are not set again after the computer wakes");
        return;
    }
    // Naming the service makes the bus deliver only what logind's owner sends.
    m_listening = m_system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager"),
                                   QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

// logind sends true before the computer sleeps and false once it is awake again, so true is
// ignored. An unset onWake is skipped.
void LogindWakeEvents::prepareForSleep(bool starting)
{
    if (!starting && onWake)
        onWake();
}

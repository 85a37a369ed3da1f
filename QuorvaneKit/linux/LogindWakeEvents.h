#pragma once

#include "platform/SystemWakeEvents.h"

#include <QDBusConnection>
#include <QObject>

// Wakes on logind's PrepareForSleep(false), heard only from the owner of logind's
// name. Without a system bus or logind no wake is ever reported.
class LogindWakeEvents final : public QObject, public SystemWakeEvents
{
    Q_OBJECT

public:
    // The system bus.
    explicit LogindWakeEvents(QObject *parent = nullptr);
    explicit LogindWakeEvents(QDBusConnection system, QObject *parent = nullptr);

    bool isListening() const { return m_listening; }

private slots:
    void prepareForSleep(bool starting);

private:
    QDBusConnection m_system;
    bool m_listening = false;
};

#pragma once

#include <QObject>

// Software updates. Builds carry no update signing key and no update mechanism, so the
// controller is never configured: the status menu offers no update item and the About
// page shows automatic checks off. Updates come from the system's package manager.
class UpdateController : public QObject
{
    Q_OBJECT

public:
    explicit UpdateController(QObject *parent = nullptr);

    bool isConfigured() const { return false; }

    // Does nothing while not configured.
    void checkForUpdates();
    bool automaticallyChecksForUpdates() const { return false; }
    // Ignored while not configured.
    void setAutomaticallyChecksForUpdates(bool enabled);
};

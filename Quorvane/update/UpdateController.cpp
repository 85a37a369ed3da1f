/*
 * Both update calls return at once, changing no state and emitting no signal.
 */
#include "update/UpdateController.h"

UpdateController::UpdateController(QObject *parent) : QObject(parent)
{
}

void UpdateController::checkForUpdates()
{
}

void UpdateController::setAutomaticallyChecksForUpdates(bool)
{
}

/*
 * Defines the one logging category that the app sources share.
 */
#include "app/AppLogging.h"

Q_LOGGING_CATEGORY(quorvaneAppLog, "app.quorvane.Quorvane.app")

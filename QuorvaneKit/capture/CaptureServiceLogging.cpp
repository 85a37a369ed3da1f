/*
 * Defines the log category without a minimum level, so debug messages are on unless filter rules
 * disable them.
 */
#include "capture/CaptureServiceLogging.h"

Q_LOGGING_CATEGORY(quorvaneCaptureServiceLog, "app.quorvane.Quorvane.Kit.capture-service")

/*
 * Defines the category function in one place, since a definition in each includer would clash at
 * linking.
 */
#include "capture/CaptureLogging.h"

Q_LOGGING_CATEGORY(quorvaneCaptureLog, "app.quorvane.Quorvane.Kit.capture")

/*
 * Defines the logging category under which the paste service reports its outcomes.
 */
#include "paste/PasteLogging.h"

Q_LOGGING_CATEGORY(quorvanePasteLog, "app.quorvane.Quorvane.paste")

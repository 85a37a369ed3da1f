#pragma once

#include <QLoggingCategory>

// "app.quorvane.Quorvane.paste": the paste service. Clip text is never logged.
Q_DECLARE_LOGGING_CATEGORY(quorvanePasteLog)

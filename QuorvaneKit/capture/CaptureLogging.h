#pragma once

#include <QLoggingCategory>

// "app.quorvane.Quorvane.Kit.capture": the pasteboard monitor, the content reader and
// the pasteboard access. Clip text is never logged.
Q_DECLARE_LOGGING_CATEGORY(quorvaneCaptureLog)

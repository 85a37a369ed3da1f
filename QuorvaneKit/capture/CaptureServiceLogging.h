#pragma once

#include <QLoggingCategory>

// "app.quorvane.Quorvane.Kit.capture-service": the capture service's store pipeline,
// pause, maintenance and settings. Kinds and error descriptions only; never clip text.
Q_DECLARE_LOGGING_CATEGORY(quorvaneCaptureServiceLog)

#pragma once

#include <QLoggingCategory>

// "app.quorvane.Quorvane.app": the program's start, its store and its quit, for the
// user and the administrator reading the session log.
Q_DECLARE_LOGGING_CATEGORY(quorvaneAppLog)

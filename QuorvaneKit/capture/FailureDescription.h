#pragma once

#include <QString>

#include <exception>

// The description of whatever a capture step threw, for the error lines of the log.
// None of the errors it knows carries clip text.
QString describeFailure(const std::exception_ptr &error);

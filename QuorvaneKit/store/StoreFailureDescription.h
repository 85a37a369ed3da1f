#pragma once

#include <QString>

#include <exception>
#include <optional>

// The description of a failure of the store (its database, image files or their
// cipher), for logs; none for anything else. None of these errors carries clip text.
std::optional<QString> describeStoreFailure(const std::exception_ptr &error);

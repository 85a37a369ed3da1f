#pragma once

#include <QString>

// The text of a self-destruct countdown: "m:ss", from an hour "h:mm:ss".
namespace CountdownFormat {

// Rounded up to whole seconds; below zero, infinite or not a number gives "0:00".
QString format(double seconds);

} // namespace CountdownFormat

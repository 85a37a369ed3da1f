// Angle brackets name our folders as quotes do.
#include <top/Top.h>

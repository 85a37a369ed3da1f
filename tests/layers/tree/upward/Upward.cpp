// A folder below top that reaches up into it.
#include "base/Base.h"
#include "top/Top.h"

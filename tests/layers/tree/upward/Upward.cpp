// A folder below top that reaches up into it.
#include "top/Top.h"

// Plain includes as the check reads them, beside lines that only look like includes.
#include "top/Top.h" // with a comment after
#  include <base/Base.h>
#include<vector>
#if defined(PLAIN_ONE) \
    && defined(PLAIN_TWO)
#endif
// A comment continued by a backslash takes the next line with it \
#include "engine/Engine.h"

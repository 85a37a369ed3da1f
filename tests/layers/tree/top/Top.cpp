#include "top/Top.h"

#include "Top_p.h"

// A path that climbs out of the folder, past the include roots.
#include "../base/Base.h"

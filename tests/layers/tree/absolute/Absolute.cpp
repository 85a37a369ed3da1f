// A header by its place on the disk, past the include roots.
#include "/usr/src/quorvane/top/Top.h"

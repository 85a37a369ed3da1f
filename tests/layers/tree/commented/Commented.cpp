// A comment between the directive and its path.
#include /* the top */ "top/Top.h"

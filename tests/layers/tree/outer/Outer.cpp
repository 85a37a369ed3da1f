// Found beside the file: a subfolder that is a library of its own.
#include "inner/Inner.h"

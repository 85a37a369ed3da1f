// A private header reached from another folder.
#include "top/Top_p.h"

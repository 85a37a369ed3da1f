#include "sourceonly/SourceOnly.h"

// Only the source uses base.
#include "base/Base.h"

// The next header of that name along the include path.
#include_next <top/Top.h>

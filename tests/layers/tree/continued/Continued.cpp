// The path on the line after, behind a backslash.
#include \
    "top/Top.h"

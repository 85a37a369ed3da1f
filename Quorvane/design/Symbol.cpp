// The symbols' meta-object (their names, for tests and debug output) is generated from
// this file's header.
#include "design/Symbol.h"

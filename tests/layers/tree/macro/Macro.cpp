// The path in a macro: no reading of the line tells which header it names.
#define TOP_HEADER "top/Top.h"
#include TOP_HEADER

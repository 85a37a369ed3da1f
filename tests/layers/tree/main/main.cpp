// The program includes what it links, and reaches past a rule for every library.
#include "main/Main.h"

#include "base/Base.h"

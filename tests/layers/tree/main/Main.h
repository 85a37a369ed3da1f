#pragma once

// No one includes the program's headers: they include what it links, privately.
#include "top/Top.h"

struct Main : Top {};

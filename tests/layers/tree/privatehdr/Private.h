#pragma once

// A header that includes what its library links only privately.
#include "base/Base.h"

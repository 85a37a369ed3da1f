#include "platform/ClockTimer.h"

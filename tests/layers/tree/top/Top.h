/*
 * Derives an empty struct from Base, whose full definition it needs.
 */
#pragma once

#include "base/Base.h"

struct Top : Base {};

/*
 * Holds an Engine by value, so it needs Engine's full definition.
 */
#pragma once

#include "engine/Engine.h"

struct Store {
    Engine engine;
};

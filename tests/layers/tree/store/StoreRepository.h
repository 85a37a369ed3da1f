/*
 * Keeps an Engine member by value, so a forward declaration would not do.
 */
#pragma once

#include "engine/Engine.h"

struct StoreRepository {
    Engine engine;
};

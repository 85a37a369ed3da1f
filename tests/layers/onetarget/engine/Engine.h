/*
 * Holds an engine size that stays zero unless someone sets it.
 */
#pragma once

struct Engine {
    int size = 0;
};

/*
 * Defines an empty struct, found through the folder of Outer.cpp.
 */
#pragma once

struct Inner {};

/*
 * Defines an empty struct for Top to derive from.
 */
#pragma once

struct Base {};

/*
 * Defines an empty struct that both store headers hold by value.
 */
#pragma once

struct Engine {};

/*
 * Defines an empty struct, kept apart from what Top.h offers.
 */
#pragma once

struct TopDetail {};

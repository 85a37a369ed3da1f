/*
 * Defines an empty struct and needs no other header itself.
 */
#pragma once

struct SourceOnly {};

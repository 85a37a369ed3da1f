#pragma once

#include "transforms/JSONNode.h"

// The header and payload of a JSON Web Token; the signature is not read.
struct DecodedJWT
{
    JSONNode header;
    JSONNode payload;

    friend bool operator==(const DecodedJWT &, const DecodedJWT &) = default;
};

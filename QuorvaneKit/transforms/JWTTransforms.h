#pragma once

#include "transforms/DecodedJWT.h"

#include <QString>

// Splits a token into its three parts and reads the first two as Base64 JSON;
// throws invalidJWT. The signature is neither decoded nor verified.
DecodedJWT decodeJWT(const QString &text);

// The JWT rows of the transform table; each throws invalidJWT.
QString jwtDecode(const QString &text);
QString jwtHeader(const QString &text);
QString jwtPayload(const QString &text);

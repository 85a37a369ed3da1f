#pragma once

#include <QString>

// The Base64 rows of the transform table; decoding throws invalidBase64 or notUTF8Text.
QString base64Decode(const QString &text);
QString base64Encode(const QString &text);
QString base64UrlEncode(const QString &text);

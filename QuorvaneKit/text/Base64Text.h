#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Lenient Base64: ignores spaces, tabs and line breaks, accepts the standard or the
// URL-safe alphabet (not a mixture) with or without padding. None when it is not Base64.
std::optional<QByteArray> decodeBase64Lenient(const QString &text);
// decodeBase64Lenient, then UTF-8; throws invalidBase64 or notUTF8Text.
QString decodeBase64Text(const QString &text);

#pragma once

#include <QString>

// The URL rows of the transform table. Failures throw TransformError.

// Percent-encodes all but the unreserved characters A-Z a-z 0-9 - . _ ~.
QString urlEncode(const QString &text);
// Trims, then decodes percent-escapes; throws invalidURLEncoding. "+" stays "+".
QString urlDecode(const QString &text);
// The query parameters as an indented JSON object; throws emptyInput or invalidURLEncoding.
QString queryToJSON(const QString &text);

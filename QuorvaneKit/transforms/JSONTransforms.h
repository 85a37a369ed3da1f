#pragma once

#include <QString>

// The JSON rows of the transform table. Failures throw TransformError.

// The text of a JSON string literal whose content is the given text; invalidJSON on
// failure (offsets count the added leading quotation mark).
QString jsonUnescapeString(const QString &text);

QString jsonPretty(const QString &text);
QString jsonMinify(const QString &text);
// Trims, drops one pair of surrounding quotation marks, then unescapes.
QString jsonUnescape(const QString &text);

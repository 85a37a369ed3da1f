#pragma once

#include <QString>

// The first `count` characters (grapheme clusters) of the text, never cutting one in
// half. Reads only as far into the text as it needs, so a clip of many megabytes costs
// no more than a short one.
QString leadingCharacters(const QString &text, qsizetype count);

#pragma once

#include <QString>
#include <QStringList>

#include <limits>

// Splits `text` at every user-perceived character whose first code point is white
// space (Unicode White_Space, line breaks included; "\r\n" is one separator). At most
// `maxSplits` splits are made and the rest of the text, separators and all, is the
// last piece. With `omitEmpty`, empty pieces are dropped and do not count as splits.
QStringList splitOnWhitespace(const QString &text,
                              qsizetype maxSplits = std::numeric_limits<qsizetype>::max(),
                              bool omitEmpty = true);

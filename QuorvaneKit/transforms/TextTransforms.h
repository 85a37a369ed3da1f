#pragma once

#include "transforms/CaseStyle.h"

#include <QString>
#include <QStringList>

// The text, case and line rows of the transform table; none of them fails.
// A line break is a line feed or a carriage return followed by a line feed; lines
// are written back joined by line feeds.

// The words of one line: runs of letters and numbers, split before an upper-case
// letter that follows a lower-case letter or a number, and before the last capital
// of an upper-case run that goes on in lower case (JSONParser: JSON, Parser).
QStringList splitWords(const QString &line);
// Converts line by line; lines without words stay as they are.
QString convertCase(const QString &text, CaseStyle style);
// The lines for the line tools: no trailing empty line, none at all for an empty text.
QStringList splitLines(const QString &text);

QString plainText(const QString &text);
QString trimText(const QString &text);
// Stable, case-insensitive, digit runs by value, in the current locale's order.
QString sortLines(const QString &text);
// Keeps the first of canonically equal lines.
QString uniqueLines(const QString &text);
// Drops lines of only spaces and tabs.
QString removeBlankLines(const QString &text);

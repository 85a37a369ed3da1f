#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Small text helpers shared by the transforms and the content classifier.

// Whether trimming removes the UTF-16 unit: general category Z, U+0009 to U+000D, U+0085.
bool isTrimmedCharacter(QChar c);
// The text without trimmed characters at either end.
QString trimWhitespaceAndLineBreaks(const QString &text);

// The text after its first n bytes of UTF-8 (empty when it is shorter). A cut inside a
// character drops that whole character.
QString dropLeadingBytes(qsizetype n, const QString &text);
// The text after its first n user-perceived characters (grapheme clusters).
QString dropLeadingCharacters(qsizetype n, const QString &text);
// The pieces between separators, at most maxSplits splits (the rest, separators
// included, is the last piece); with omitEmpty, empty pieces are neither returned
// nor counted as splits.
QStringList splitSubstring(const QString &text, QChar separator, qsizetype maxSplits, bool omitEmpty);

// The grapheme clusters of a text, in order.
QStringList graphemeClusters(const QString &text);

// The value of an ASCII hexadecimal digit (either case), -1 for anything else.
constexpr int hexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

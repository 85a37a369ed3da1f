/*
 * Trims, cuts and splits text, each function by its own unit: UTF-16 units for trimming and
 * separators, UTF-8 bytes for dropLeadingBytes, grapheme clusters for dropLeadingCharacters and
 * graphemeClusters. The functions share no state and leave their argument unchanged.
 */
#include "text/TextFunctions.h"

#include <QTextBoundaryFinder>

bool isTrimmedCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85)
        return true;
    // Answers for the remaining ASCII without a category lookup.
    if (u < 0x80)
        return false;
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString trimWhitespaceAndLineBreaks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedCharacter(text.at(begin)))
        ++begin;
    // In text of white space only, the first loop has already moved begin to end, so this one does
    // not run.
    while (end > begin && isTrimmedCharacter(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QString dropLeadingBytes(qsizetype n, const QString &text)
{
    if (n <= 0)
        return text;
    qsizetype bytes = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    // The total is tested before each character, so one that the cut falls into is counted whole:
    // with n = 1, "éa" counts 2 bytes for é and leaves "a".
    while (i < size && bytes < n) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            bytes += 4;
            // Steps over the high half of the pair; the increment below steps over the low half.
            ++i;
        } else {
            bytes += 3; // also a lone surrogate, which is written as U+FFFD (utf8Bytes)
        }
        ++i;
    }
    return text.mid(i);
}

QString dropLeadingCharacters(qsizetype n, const QString &text)
{
    if (n <= 0)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count < n) {
        const qsizetype next = finder.toNextBoundary();
        // A boundary at the end leaves nothing to return, whether or not n has been reached.
        if (next < 0 || next >= text.size())
            return QString();
        ++count;
        if (count == n)
            return text.mid(next);
    }
    return QString();
}

QStringList splitSubstring(const QString &text, QChar separator, qsizetype maxSplits, bool omitEmpty)
{
    QStringList pieces;
    qsizetype splits = 0;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size && splits < maxSplits; ++i) {
        if (text.at(i) != separator)
            continue;
        // Moves start past the separator without using up a split: ",a,b,c" with maxSplits 1 gives
        // "a" and "b,c".
        if (omitEmpty && i == start) {
            start = i + 1;
            continue;
        }
        pieces.append(text.mid(start, i - start));
        ++splits;
        start = i + 1;
    }
    if (omitEmpty) {
        // After a trailing separator start equals size, and the empty rest is left out.
        if (start < size)
            pieces.append(text.mid(start));
    } else {
        // Added even when empty, so an empty text gives one empty piece.
        pieces.append(text.mid(start));
    }
    return pieces;
}

QStringList graphemeClusters(const QString &text)
{
    QStringList clusters;
    if (text.isEmpty())
        return clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype previous = 0;
    // toNextBoundary() returns -1 once the end has been passed, which ends the loop.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        clusters.append(text.mid(previous, next - previous));
        previous = next;
    }
    return clusters;
}

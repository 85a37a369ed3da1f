/*
 * Cuts, trims, counts and checks text without changing the caller's data. The functions keep no
 * state between calls. Cutting counts UTF-8 bytes although the text is UTF-16, counting goes by
 * grapheme clusters, and raw bytes pass only as strict UTF-8 without ASCII control characters
 * other than tab, line feed and carriage return.
 */
#include "classification/ClassifierText.h"

#include <QTextBoundaryFinder>

QString ClassifierText::utf8Head(QStringView text, qint64 maxBytes)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    qint64 bytes = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = p[i];
        // The default of three bytes also serves a lone surrogate, the same size as U+FFFD.
        int length = 3;
        int units = 1;
        if (c < 0x80) {
            length = 1;
        } else if (c < 0x800) {
            length = 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            length = 4;
            units = 2;
        }
        if (bytes + length > maxBytes)
            break;
        bytes += length;
        i += units;
    }
    QString head = withoutLoneSurrogates(text.left(i).toString());
    // Marks a character the limit cuts through: "ab€" at 4 bytes keeps "ab" and gets U+FFFD, at 2
    // bytes it gets no mark. The mark is not counted against maxBytes.
    if (i < n && bytes < maxBytes)
        head.append(QChar(QChar::ReplacementCharacter));
    return head;
}

QStringView ClassifierText::trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1].unicode()))
        --end;
    // A view into the caller's text, which must outlive it; all white space gives an empty view.
    return text.sliced(begin, end - begin);
}

qsizetype ClassifierText::graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0, so it stops once at the end of each grapheme: twice for "ab", not at
    // all for empty text.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool ClassifierText::isReadableUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if ((b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D) || b == 0x7F)
                return false;
            ++i;
            continue;
        }
        int extra = 0;
        char32_t scalar = 0;
        char32_t minimum = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            scalar = b & 0x1F;
            minimum = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            scalar = b & 0x0F;
            minimum = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            scalar = b & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cont = p[i + k];
            if ((cont & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
            scalar = (scalar << 6) | (cont & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
        if (scalar < minimum || (scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

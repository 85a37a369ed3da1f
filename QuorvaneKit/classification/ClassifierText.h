#pragma once

#include "text/Utf8Text.h"

#include <QString>
#include <QStringView>

// Byte- and character-level helpers shared by the classifier's tests. Lengths are
// UTF-8 bytes; a lone surrogate counts as the U+FFFD that replaces it.
struct ClassifierText
{
    // Unicode White_Space: also the set trimmed from both ends of a clip.
    static constexpr bool isWhiteSpace(char16_t c)
    {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
            || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F
            || c == 0x205F || c == 0x3000;
    }
    static constexpr bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
    static constexpr bool isAsciiLetter(char16_t c)
    {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    }
    static constexpr bool isAsciiHexDigit(char16_t c)
    {
        return isAsciiDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    }

    // The shared text helpers (transforms/Utf8Text.h), under the names the detectors use.
    static qint64 utf8Length(QStringView text) { return ::utf8Length(text); }
    static bool isAscii(QStringView text) { return ::isAscii(text); }
    static QString withoutLoneSurrogates(QString text) { return ::withoutLoneSurrogates(std::move(text)); }
    // The head of at most maxBytes UTF-8 bytes; a character cut in the middle
    // becomes one U+FFFD, as UTF-8 decoding with repair gives.
    static QString utf8Head(QStringView text, qint64 maxBytes);
    static QStringView trimmed(QStringView text);
    static qsizetype graphemeCount(const QString &text);
    // Strict UTF-8 holding no control character other than tab, LF and CR.
    static bool isReadableUtf8(const QByteArray &bytes);
};

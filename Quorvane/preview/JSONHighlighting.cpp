/*
 * Splits JSON-like text into coloured runs in one forward pass and turns them into text formats.
 * tokenize looks only at the current unit to choose a string, number or word, and skips whatever
 * else it meets; color maps a kind to its theme colour, and highlightedText joins the two for at
 * most paletteLimit units.
 */
#include "preview/JSONHighlighting.h"

#include "design/Theme.h"

namespace JSONHighlighting {

namespace {

bool isAsciiLetter(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isNumberUnit(char16_t c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

bool isJSONWhitespace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

QList<JSONToken> tokenize(QStringView text, qsizetype limit)
{
    // A negative limit scans nothing and one beyond the text stops at its end.
    const qsizetype n = std::clamp<qsizetype>(limit, 0, text.size());
    const char16_t *u = reinterpret_cast<const char16_t *>(text.utf16());
    QList<JSONToken> tokens;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = u[i];
        if (c == '"') {
            // A backslash skips the unit after it, so an escaped quote does not end the string. An
            // unclosed string runs to the end of the scan.
            qsizetype j = i + 1;
            while (j < n && u[j] != '"')
                j += u[j] == '\\' ? 2 : 1;
            // A backslash as the last scanned unit would step past the cut.
            const qsizetype end = std::min(j < n ? j + 1 : j, n);
            // A string is a key when a colon follows, whitespace aside. In {"a": 12} the key is at
            // 1 with length 3 and the number at 6 with length 2. A colon beyond the limit is not
            // seen.
            qsizetype k = end;
            while (k < n && isJSONWhitespace(u[k]))
                ++k;
            const bool isKey = k < n && u[k] == ':';
            tokens.append({i, end - i, isKey ? JSONTokenKind::key : JSONTokenKind::string});
            i = end;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            qsizetype j = i + 1;
            while (j < n && isNumberUnit(u[j]))
                ++j;
            tokens.append({i, j - i, JSONTokenKind::number});
            i = j;
        } else if (isAsciiLetter(c)) {
            qsizetype j = i + 1;
            while (j < n && isAsciiLetter(u[j]))
                ++j;
            // The whole run of letters must match, so "nullable" gives no token.
            const QStringView word = text.mid(i, j - i);
            if (word == u"true" || word == u"false" || word == u"null")
                tokens.append({i, j - i, JSONTokenKind::boolean});
            i = j;
        } else {
            ++i;
        }
    }
    return tokens;
}

ThemeColor color(JSONTokenKind kind)
{
    switch (kind) {
    case JSONTokenKind::key: return Theme::jsonKey;
    case JSONTokenKind::string: return Theme::jsonString;
    case JSONTokenKind::number: return Theme::jsonNumber;
    case JSONTokenKind::boolean: return Theme::jsonBool;
    }
    return Theme::ink;
}

QList<QTextLayout::FormatRange> highlightedText(QStringView text)
{
    QList<QTextLayout::FormatRange> ranges;
    const QList<JSONToken> tokens = tokenize(text, paletteLimit);
    ranges.reserve(tokens.size());
    for (const JSONToken &token : tokens) {
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(token.location);
        range.length = static_cast<int>(token.length);
        // The theme colour is resolved now and stored in the format, so a theme change needs the
        // ranges built again.
        range.format.setForeground(color(token.kind)());
        ranges.append(range);
    }
    return ranges;
}

} // namespace JSONHighlighting

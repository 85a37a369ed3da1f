/*
 * Brings loosely written Base64 into the padded standard form and lets Qt decode that.
 * decodeBase64Lenient strips white space and padding, checks the characters and the length, then
 * maps the URL-safe characters and pads again. decodeBase64Text adds strict UTF-8 decoding and
 * turns a failure of either step into its own exception.
 */
#include "text/Base64Text.h"

#include "text/TransformError.h"
#include "text/Utf8Text.h"

#include <array>

namespace {

// Each class but none is one bit, so OR-ing them over a text records which alphabets it used.
enum Alphabet : unsigned char { none = 0, common = 1, standardOnly = 2, urlSafeOnly = 4 };

constexpr std::array<unsigned char, 256> alphabetTable = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = common;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = common;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = common;
    table['+'] = standardOnly;
    table['/'] = standardOnly;
    table['-'] = urlSafeOnly;
    table['_'] = urlSafeOnly;
    return table;
}();

} // namespace

std::optional<QByteArray> decodeBase64Lenient(const QString &text)
{
    // Base64 is ASCII, and so is the white space dropped here: any other character
    // fails, so the text is copied straight into a buffer sized for it (and for up to
    // three padding characters) instead of going through UTF-8 one append at a time.
    QByteArray bytes(text.size() + 3, Qt::Uninitialized);
    char *out = bytes.data();
    qsizetype used = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x80)
            return std::nullopt;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            out[used++] = char(c);
    }
    bytes.truncate(used);
    qsizetype padding = 0;
    while (!bytes.isEmpty() && bytes.back() == '=') {
        bytes.chop(1);
        ++padding;
    }
    // Text with nothing but white space or padding gives none, not an empty array.
    if (bytes.isEmpty() || padding > 2)
        return std::nullopt;

    unsigned char seen = 0;
    for (const char c : std::as_const(bytes)) {
        const unsigned char cls = alphabetTable[static_cast<unsigned char>(c)];
        if (cls == none)
            return std::nullopt;
        seen |= cls;
    }
    if ((seen & standardOnly) && (seen & urlSafeOnly))
        return std::nullopt;

    const qsizetype length = bytes.size();
    // Four characters carry three bytes. A rest of two or three still gives one or two bytes, but
    // a single character holds only 6 bits, less than a byte.
    if (length % 4 == 1)
        return std::nullopt;
    // Padding may be missing, but if present it must complete the last group: "QQ==" passes with 2
    // + 2, "QQ=" fails with 2 + 1.
    if (padding > 0 && (length + padding) % 4 != 0)
        return std::nullopt;

    if (seen & urlSafeOnly) {
        for (char &c : bytes) {
            if (c == '-')
                c = '+';
            else if (c == '_')
                c = '/';
        }
    }
    // Puts back the padding stripped above: 6 characters get two signs, 8 get none.
    while (bytes.size() % 4 != 0)
        bytes.append('=');

    auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

QString decodeBase64Text(const QString &text)
{
    const std::optional<QByteArray> bytes = decodeBase64Lenient(text);
    if (!bytes)
        throw TransformError::of(TransformError::Case::invalidBase64);
    const std::optional<QString> decoded = decodeUtf8Strict(*bytes);
    if (!decoded)
        throw TransformError::of(TransformError::Case::notUTF8Text);
    return *decoded;
}

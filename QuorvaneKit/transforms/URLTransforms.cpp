/*
 * Percent-encodes and decodes text, and turns the query of a URL into a JSON object. Both ways of
 * decoding end in one strict routine that works on UTF-8 bytes and throws on the first bad escape,
 * so no partly decoded text is returned. The query path cuts out the parameters, splits them while
 * still encoded, decodes each part and groups repeated names before building the JSON nodes.
 */
#include "transforms/URLTransforms.h"

#include "transforms/JSONNode.h"
#include "text/JSONEscape.h"
#include "text/TextFunctions.h"
#include "text/TransformError.h"
#include "text/Utf8Text.h"

#include <QHash>

#include <limits>

namespace {

// Every "%" must start a two-digit escape and the bytes must form valid UTF-8.
QString percentDecode(const QString &text)
{
    const TransformError failure = TransformError::of(TransformError::Case::invalidURLEncoding);
    const QByteArray in = utf8Bytes(text);
    QByteArray out;
    out.reserve(in.size());
    const qsizetype size = in.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = in.at(i);
        if (c != '%') {
            out.append(c);
            continue;
        }
        // Both digits must exist: in "%4" i is 0 and size is 2, so this throws.
        if (i + 2 >= size)
            throw failure;
        // Going through uchar keeps a byte such as 0xC3 from widening to 0xFFC3 where char is
        // signed.
        const int high = hexDigitValue(char16_t(uchar(in.at(i + 1))));
        const int low = hexDigitValue(char16_t(uchar(in.at(i + 2))));
        if (high < 0 || low < 0)
            throw failure;
        // Output is never scanned again, so "%2541" gives "%41", not "A".
        out.append(char(high * 16 + low));
        i += 2;
    }
    // Validated only once complete, since one character may span escapes: "%C3%A9" is a single
    // "é".
    const std::optional<QString> decoded = decodeUtf8Strict(out);
    if (!decoded)
        throw failure;
    return *decoded;
}

QString formDecode(QString text)
{
    // Must precede the decoding, or an escaped plus would turn into a space: "a+b%2Bc" gives "a
    // b+c".
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return percentDecode(text);
}

} // namespace

QString urlEncode(const QString &text)
{
    const QByteArray encoded = utf8Bytes(text).toPercentEncoding();
    if (encoded.isEmpty())
        return text;
    return QString::fromLatin1(encoded);
}

QString urlDecode(const QString &text)
{
    return percentDecode(trimWhitespaceAndLineBreaks(text));
}

QString queryToJSON(const QString &text)
{
    const QString trimmed = trimWhitespaceAndLineBreaks(text);
    const qsizetype questionMark = trimmed.indexOf(QLatin1Char('?'));
    QString query = questionMark >= 0 ? trimmed.mid(questionMark + 1) : trimmed;
    const qsizetype hash = query.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        query.truncate(hash);
    // A URL without a query has no parameters, however its path looks.
    if (questionMark < 0 && trimmed.contains(QLatin1String("://")))
        query.clear();
    if (query.isEmpty())
        throw TransformError::of(TransformError::Case::emptyInput);

    // QHash has no order, so this list keeps the names as first seen.
    QStringList names;
    QHash<QString, QStringList> values;
    for (const QString &piece : splitSubstring(query, QLatin1Char('&'), std::numeric_limits<qsizetype>::max(), true)) {
        // Only the first "=" separates: "a=b=c" gives "b=c" for "a", and a bare "flag" gets an
        // empty value.
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const QString name = formDecode(equals >= 0 ? piece.left(equals) : piece);
        const QString value = equals >= 0 ? formDecode(piece.mid(equals + 1)) : QString();
        auto it = values.find(name);
        if (it == values.end()) {
            names.append(name);
            values.insert(name, {value});
        } else {
            it->append(value);
        }
    }

    QList<JSONMember> members;
    members.reserve(names.size());
    for (const QString &name : std::as_const(names)) {
        const QStringList &list = values[name];
        JSONNode node;
        // "a=1&b=2&a=3" gives "a" the array ["1", "3"] and "b" the string "2"; numbers stay
        // strings.
        if (list.size() == 1) {
            node = JSONNode::makeStringValue(list.first());
        } else {
            QList<JSONNode> elements;
            for (const QString &value : list)
                elements.append(JSONNode::makeStringValue(value));
            node = JSONNode::makeArray(std::move(elements));
        }
        members.append(JSONMember(QLatin1Char('"') + jsonEscape(name) + QLatin1Char('"'), std::move(node)));
    }
    return JSONNode::makeObject(std::move(members)).formatted();
}

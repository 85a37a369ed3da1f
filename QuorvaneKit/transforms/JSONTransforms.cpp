/*
 * Rewrites JSON text in indented or compact form, and turns the inside of a string literal into
 * the text it stands for. Both rewriting functions go through reprint(), where a scanner reads the
 * input and calls a printer token by token, and the printer fills a text buffer whose indent
 * setting is what separates the two forms. Unescaping takes another path: the text is wrapped in
 * quotation marks and parsed first, so that the decoder only meets escapes the reader has
 * accepted.
 */
#include "transforms/JSONTransforms.h"

#include "transforms/JSONNode.h"
#include "text/JSONScanner.h"
#include "transforms/JSONTextBuffer.h"
#include "text/TextFunctions.h"
#include "text/TransformError.h"

namespace {

// Reads four hex digits at i (already validated by the reader).
char16_t readHex4(const QString &s, qsizetype i)
{
    char16_t value = 0;
    for (qsizetype k = 0; k < 4; ++k)
        value = char16_t(value * 16 + hexDigitValue(s.at(i + k).unicode()));
    return value;
}

// Resolves the escapes of a string token the reader accepted; an unpaired \u
// surrogate is refused rather than producing broken text.
QString decodeStringToken(const QString &token)
{
    const TransformError failure = TransformError::invalidJSON(0);
    QString out;
    out.reserve(token.size());
    const qsizetype end = token.size() - 1; // the closing quotation mark
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = token.at(i);
        if (c != QLatin1Char('\\')) {
            out.append(c);
            continue;
        }
        const char16_t e = token.at(++i).unicode();
        switch (e) {
        case '"': out.append(QLatin1Char('"')); break;
        case '\\': out.append(QLatin1Char('\\')); break;
        case '/': out.append(QLatin1Char('/')); break;
        case 'b': out.append(QChar(0x08)); break;
        case 'f': out.append(QChar(0x0C)); break;
        case 'n': out.append(QChar(0x0A)); break;
        case 'r': out.append(QChar(0x0D)); break;
        case 't': out.append(QChar(0x09)); break;
        case 'u': {
            const char16_t unit = readHex4(token, i + 1);
            i += 4;
            if (QChar::isHighSurrogate(unit)) {
                if (i + 6 < end && token.at(i + 1) == QLatin1Char('\\') && token.at(i + 2) == QLatin1Char('u')) {
                    const char16_t low = readHex4(token, i + 3);
                    if (!QChar::isLowSurrogate(low))
                        throw failure;
                    out.append(QChar(unit));
                    out.append(QChar(low));
                    // Stops on the last digit of the second escape; the loop's own ++i moves past
                    // it.
                    i += 6;
                    break;
                }
                throw failure;
            }
            if (QChar::isLowSurrogate(unit))
                throw failure;
            out.append(QChar(unit));
            break;
        }
        default:
            throw failure;
        }
    }
    return out;
}

} // namespace

QString jsonUnescapeString(const QString &text)
{
    const QString wrapped = QLatin1Char('"') + text + QLatin1Char('"');
    const JSONNode node = JSONNode::parse(wrapped);
    if (node.kind() != JSONNode::Kind::string)
        throw TransformError::invalidJSON(0);
    // The raw token still has its quotation marks and escapes; the decoder steps over the first
    // mark and stops at the last.
    return decodeStringToken(node.rawText());
}

namespace {

// Prints tokens as the reader meets them: the same output as reading a tree and
// writing it, without building the tree.
class JSONStreamPrinter
{
public:
    // What a finished value leaves behind: nothing, since its text is already in the buffer. That
    // is why memberValue and elementValue are empty.
    struct Value
    {
    };

    JSONStreamPrinter(QStringView text, JSONTextBuffer &out) : m_text(text), m_out(out) {}

    Value string(qsizetype begin, qsizetype length) { return token(begin, length); }
    Value number(qsizetype begin, qsizetype length) { return token(begin, length); }
    // The word is an index into the table below, so the order of the table must stay: 0 is true, 1
    // is false, 2 is null.
    Value literal(int word)
    {
        static constexpr QStringView words[] = {u"true", u"false", u"null"};
        m_out.put(words[word]);
        return {};
    }

    void objectBegin(int) { m_out.put(u'{'); }
    void memberKey(qsizetype index, qsizetype begin, qsizetype length, int depth)
    {
        separate(index, depth);
        m_out.put(m_text.sliced(begin, length));
        m_out.putColon();
    }
    void memberValue(Value) {}
    Value objectEnd(qsizetype count, int depth) { return close(u'}', count, depth); }

    void arrayBegin(int) { m_out.put(u'['); }
    void elementBegin(qsizetype index, int depth) { separate(index, depth); }
    void elementValue(Value) {}
    Value arrayEnd(qsizetype count, int depth) { return close(u']', count, depth); }

private:
    // Copies the token exactly as written, so a number such as 1.0e2 keeps its form and string
    // escapes are not rewritten.
    Value token(qsizetype begin, qsizetype length)
    {
        m_out.put(m_text.sliced(begin, length));
        return {};
    }

    // Runs before each member or element, so the comma follows the previous one and none is left
    // after the last. The depth is that of the container, hence the + 1 for its contents.
    void separate(qsizetype index, int depth)
    {
        if (index > 0)
            m_out.put(u',');
        m_out.newLine(depth + 1);
    }

    // An empty container skips the line break and prints as {} or [] in the indented form too.
    Value close(char16_t bracket, qsizetype count, int depth)
    {
        if (count > 0)
            m_out.newLine(depth);
        m_out.put(bracket);
        return {};
    }

    QStringView m_text;
    JSONTextBuffer &m_out;
};

QString reprint(const QString &text, const std::optional<QString> &indent, qsizetype sizeHint)
{
    QString result;
    {
        // The buffer writes into result and is destroyed at the end of this block, so its work is
        // over before result is returned.
        JSONTextBuffer out(result, indent, sizeHint);
        JSONStreamPrinter printer(text, out);
        JSONScanner<JSONStreamPrinter>(text, printer).readDocument();
    }
    return result;
}

} // namespace

QString jsonPretty(const QString &text)
{
    return reprint(text, QStringLiteral("  "), text.size() + text.size() / 2);
}

QString jsonMinify(const QString &text)
{
    return reprint(text, std::nullopt, text.size());
}

QString jsonUnescape(const QString &text)
{
    QString trimmed = trimWhitespaceAndLineBreaks(text);
    // The size check keeps a lone quotation mark from counting as both the opening and the closing
    // one.
    if (trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('"')) && trimmed.endsWith(QLatin1Char('"')))
        trimmed = trimmed.mid(1, trimmed.size() - 2);
    return jsonUnescapeString(trimmed);
}

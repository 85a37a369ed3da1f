#pragma once

#include "text/TextFunctions.h"
#include "text/TransformError.h"
#include "text/Utf8Text.h"

#include <QString>
#include <QStringView>

// The JSON grammar, read in place over UTF-16 text. The JSON structure is ASCII, so
// only a failure needs its position turned into a UTF-8 byte offset. What a value
// becomes is up to the sink: a tree of nodes, or printed text.
//
// A sink provides: a Value type; string(begin, length), number(begin, length),
// literal(Kind-like word index: 0 true, 1 false, 2 null) returning a Value;
// objectBegin(depth), memberKey(index, begin, length, depth), memberValue(Value),
// objectEnd(count, depth) returning a Value; arrayBegin(depth), elementBegin(index, depth),
// elementValue(Value), arrayEnd(count, depth) returning a Value.
//
// Recursion is bounded by the depth limit: a value may sit inside at most
// maxDepth arrays and objects.
template <typename Sink>
class JSONScanner
{
public:
    using Value = typename Sink::Value;
    static constexpr int maxDepth = 256;

    JSONScanner(QStringView text, Sink &sink)
        : m_data(reinterpret_cast<const char16_t *>(text.utf16())), m_size(text.size()), m_sink(sink)
    {
    }

    Value readDocument()
    {
        skipWhitespace();
        Value value = readValue(0);
        skipWhitespace();
        if (m_pos != m_size)
            fail(m_pos);
        return value;
    }


private:
    static bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
    static bool isHexDigit(char16_t c) { return hexDigitValue(c) >= 0; }

    [[noreturn]] void fail(qsizetype position) const
    {
        throw TransformError::invalidJSON(utf8Length(QStringView(m_data, position)));
    }

    // After a member or element: steps over the comma and answers false, or over the
    // closing bracket and answers true; anything else is an error.
    bool closesAfterItem(char16_t close)
    {
        skipWhitespace();
        if (m_pos >= m_size)
            fail(m_size);
        const char16_t c = m_data[m_pos];
        if (c != ',' && c != close)
            fail(m_pos);
        ++m_pos;
        return c == close;
    }

    void skipWhitespace()
    {
        while (m_pos < m_size) {
            const char16_t c = m_data[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    Value readValue(int depth)
    {
        if (depth > maxDepth || m_pos >= m_size)
            fail(m_pos);
        switch (m_data[m_pos]) {
        case '"': {
            const qsizetype begin = scanString();
            return m_sink.string(begin, m_pos - begin);
        }
        case '[':
            return readArray(depth);
        case '{':
            return readObject(depth);
        case 't':
            expectWord(u"true");
            return m_sink.literal(0);
        case 'f':
            expectWord(u"false");
            return m_sink.literal(1);
        case 'n':
            expectWord(u"null");
            return m_sink.literal(2);
        default: {
            const qsizetype begin = scanNumber();
            return m_sink.number(begin, m_pos - begin);
        }
        }
    }

    void expectWord(QStringView word)
    {
        if (m_size - m_pos < word.size() || QStringView(m_data + m_pos, word.size()) != word)
            fail(m_pos);
        m_pos += word.size();
    }

    // Scans a string token from its opening quotation mark; returns where it began.
    // Escapes are validated, never decoded.
    qsizetype scanString()
    {
        const qsizetype begin = m_pos;
        ++m_pos;
        bool loneSurrogate = false;
        for (;;) {
            while (m_pos < m_size) {
                const char16_t c = m_data[m_pos];
                if (c < 0x20 || c == '"' || c == '\\' || (c >= 0xD800 && c <= 0xDFFF))
                    break;
                ++m_pos;
            }
            if (m_pos >= m_size)
                fail(m_size);
            const char16_t c = m_data[m_pos];
            if (c == '"')
                break;
            if (c >= 0xD800) {
                if (QChar::isHighSurrogate(c) && m_pos + 1 < m_size && QChar::isLowSurrogate(m_data[m_pos + 1])) {
                    m_pos += 2;
                } else {
                    loneSurrogate = true;
                    ++m_pos;
                }
            } else if (c < 0x20) {
                fail(m_pos);
            } else { // backslash
                const qsizetype after = m_pos + 1;
                if (after >= m_size)
                    fail(after);
                switch (m_data[after]) {
                case '"': case '/': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
                    m_pos += 2;
                    break;
                case 'u':
                    if (m_size - after < 5 || !isHexDigit(m_data[after + 1]) || !isHexDigit(m_data[after + 2])
                        || !isHexDigit(m_data[after + 3]) || !isHexDigit(m_data[after + 4]))
                        fail(after);
                    m_pos += 6;
                    break;
                default:
                    fail(after);
                }
            }
        }
        ++m_pos;
        // A lone surrogate has no UTF-8 form: the token is not valid text.
        if (loneSurrogate)
            fail(m_pos);
        return begin;
    }

    qsizetype scanNumber()
    {
        const qsizetype begin = m_pos;
        if (m_data[m_pos] == '-')
            ++m_pos;
        if (m_pos >= m_size || !isDigit(m_data[m_pos]))
            fail(m_pos);
        if (m_data[m_pos] == '0') {
            ++m_pos;
        } else {
            while (m_pos < m_size && isDigit(m_data[m_pos]))
                ++m_pos;
        }
        if (m_pos < m_size && m_data[m_pos] == '.') {
            ++m_pos;
            if (m_pos >= m_size || !isDigit(m_data[m_pos]))
                fail(m_pos);
            while (m_pos < m_size && isDigit(m_data[m_pos]))
                ++m_pos;
        }
        if (m_pos < m_size && (m_data[m_pos] == 'e' || m_data[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_size && (m_data[m_pos] == '+' || m_data[m_pos] == '-'))
                ++m_pos;
            if (m_pos >= m_size || !isDigit(m_data[m_pos]))
                fail(m_pos);
            while (m_pos < m_size && isDigit(m_data[m_pos]))
                ++m_pos;
        }
        return begin;
    }

    Value readObject(int depth)
    {
        ++m_pos;
        skipWhitespace();
        m_sink.objectBegin(depth);
        qsizetype count = 0;
        if (m_pos < m_size && m_data[m_pos] == '}') {
            ++m_pos;
            return m_sink.objectEnd(count, depth);
        }
        for (;;) {
            skipWhitespace();
            if (m_pos >= m_size)
                fail(m_size);
            if (m_data[m_pos] != '"')
                fail(m_pos);
            const qsizetype keyBegin = scanString();
            m_sink.memberKey(count, keyBegin, m_pos - keyBegin, depth);
            skipWhitespace();
            if (m_pos >= m_size)
                fail(m_size);
            if (m_data[m_pos] != ':')
                fail(m_pos);
            ++m_pos;
            skipWhitespace();
            m_sink.memberValue(readValue(depth + 1));
            ++count;
            if (closesAfterItem('}'))
                return m_sink.objectEnd(count, depth);
        }
    }

    Value readArray(int depth)
    {
        ++m_pos;
        skipWhitespace();
        m_sink.arrayBegin(depth);
        qsizetype count = 0;
        if (m_pos < m_size && m_data[m_pos] == ']') {
            ++m_pos;
            return m_sink.arrayEnd(count, depth);
        }
        for (;;) {
            skipWhitespace();
            m_sink.elementBegin(count, depth);
            m_sink.elementValue(readValue(depth + 1));
            ++count;
            if (closesAfterItem(']'))
                return m_sink.arrayEnd(count, depth);
        }
    }

    const char16_t *m_data;
    const qsizetype m_size;
    qsizetype m_pos = 0;
    Sink &m_sink;
};

#include "linux/X11TextDecoder.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace {

constexpr char esc = 0x1b;
constexpr unsigned char csi = 0x9b;

// One run of bytes read in a single encoding: single-byte sets are decoded as their
// ISO 8859 part (or Latin-1 for ASCII), double-byte sets in their EUC form.
struct Segment
{
    QByteArray codec; // empty: every byte is unreadable
    bool setHighBit = false;
};

// 96-character sets by final byte (ESC - F).
QByteArray ninetySixSet(char final)
{
    switch (final) {
    case 'A': return "ISO-8859-1";
    case 'B': return "ISO-8859-2";
    case 'C': return "ISO-8859-3";
    case 'D': return "ISO-8859-4";
    case 'F': return "ISO-8859-7";
    case 'G': return "ISO-8859-6";
    case 'H': return "ISO-8859-8";
    case 'L': return "ISO-8859-5";
    case 'M': return "ISO-8859-9";
    case 'b': return "ISO-8859-15";
    default: return {};
    }
}

// 94x94 sets by final byte (ESC $ ( F, ESC $ ) F, or the older ESC $ F).
QByteArray doubleByteSet(char final)
{
    switch (final) {
    case 'A': return "GB2312";
    case '@':
    case 'B': return "EUC-JP";
    case 'C': return "EUC-KR";
    default: return {};
    }
}

class CompoundTextReader
{
public:
    explicit CompoundTextReader(const QByteArray &bytes) : m_bytes(bytes) { }

    QString read()
    {
        m_gl = Segment{"ISO-8859-1", false};
        m_gr = Segment{"ISO-8859-1", false};
        const qsizetype size = m_bytes.size();
        qsizetype i = 0;
        while (i < size) {
            const unsigned char byte = static_cast<unsigned char>(m_bytes.at(i));
            if (byte == esc) {
                i = escape(i);
                continue;
            }
            if (byte == csi) {
                // Direction marks: parameters up to a final byte.
                ++i;
                while (i < size && !(m_bytes.at(i) >= 0x40 && m_bytes.at(i) <= 0x7e))
                    ++i;
                ++i;
                continue;
            }
            if (byte == '\t' || byte == '\n' || byte == '\r') {
                append(Segment{"ISO-8859-1", false}, char(byte));
            } else if (byte >= 0x20 && byte < 0x7f) {
                // The space is the same in every set.
                append(byte == 0x20 ? Segment{"ISO-8859-1", false} : m_gl, char(byte));
            } else if (byte >= 0xa0) {
                append(m_gr, char(byte));
            }
            // Other control bytes carry no text.
            ++i;
        }
        flush();
        return m_text;
    }

private:
    // Reads the escape sequence at `i`; answers the index after it.
    qsizetype escape(qsizetype i)
    {
        const qsizetype size = m_bytes.size();
        auto at = [&](qsizetype k) { return k < size ? m_bytes.at(k) : '\0'; };
        const char first = at(i + 1);
        if (first == '(' || first == ')') {
            const char final = at(i + 2);
            Segment segment;
            if (final == 'B' || final == 'J')
                segment = Segment{"ISO-8859-1", false};
            else if (final == 'I')
                segment = Segment{"JIS_X0201", false};
            (first == '(' ? m_gl : m_gr) = segment;
            return i + 3;
        }
        if (first == '-') {
            m_gr = Segment{ninetySixSet(at(i + 2)), false};
            return i + 3;
        }
        if (first == '$') {
            const char second = at(i + 2);
            if (second == '(' || second == ')') {
                const Segment segment{doubleByteSet(at(i + 3)), second == '('};
                (second == '(' ? m_gl : m_gr) = segment;
                return i + 4;
            }
            m_gl = Segment{doubleByteSet(second), true};
            return i + 3;
        }
        if (first == '%') {
            const char second = at(i + 2);
            if (second == 'G') {
                // UTF-8 up to ESC % @.
                const qsizetype start = i + 3;
                qsizetype end = m_bytes.indexOf("\x1b%@", start);
                if (end < 0)
                    end = size;
                appendRun(Segment{"UTF-8", false}, m_bytes.mid(start, end - start));
                return std::min(size, end + 3);
            }
            if (second == '/') {
                // Extended segment: ESC % / F M L, then M and L give the length of the
                // encoding's name, STX and its bytes.
                const qsizetype length = ((static_cast<unsigned char>(at(i + 4)) & 0x7f) << 7)
                                         | (static_cast<unsigned char>(at(i + 5)) & 0x7f);
                const qsizetype start = i + 6;
                const qsizetype end = std::min(size, start + length);
                const QByteArray segment = m_bytes.mid(start, end - start);
                const qsizetype stx = segment.indexOf('\x02');
                if (stx >= 0)
                    appendRun(Segment{segment.left(stx).toUpper(), false}, segment.mid(stx + 1));
                else
                    appendRun(Segment{}, segment);
                return end;
            }
            return i + 3;
        }
        // Unknown: skip the escape byte alone.
        return i + 1;
    }

    void append(const Segment &segment, char byte)
    {
        if (segment.codec != m_current.codec || segment.setHighBit != m_current.setHighBit) {
            flush();
            m_current = segment;
        }
        m_pending.append(segment.setHighBit ? char(byte | 0x80) : byte);
    }

    void appendRun(const Segment &segment, const QByteArray &bytes)
    {
        flush();
        m_current = segment;
        m_pending = bytes;
        flush();
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        QStringDecoder decoder(m_current.codec.isEmpty() ? QByteArray("unknown") : m_current.codec);
        if (m_current.codec.isEmpty() || !decoder.isValid())
            m_text += QString(m_pending.size(), QChar::ReplacementCharacter);
        else
            m_text += decoder.decode(m_pending);
        m_pending.clear();
    }

    const QByteArray &m_bytes;
    Segment m_gl;
    Segment m_gr;
    Segment m_current{"ISO-8859-1", false};
    QByteArray m_pending;
    QString m_text;
};

std::optional<QString> fromCharset(const QByteArray &bytes, const QString &charset)
{
    QStringDecoder decoder(charset.toLatin1().constData());
    if (!decoder.isValid())
        return std::nullopt;
    return decoder.decode(bytes);
}

} // namespace

QString X11TextDecoder::fromCompoundText(const QByteArray &bytes)
{
    return CompoundTextReader(bytes).read();
}

QString X11TextDecoder::charsetOf(const QString &mimeType)
{
    const QStringList parts = mimeType.split(u';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString parameter = parts.at(i).trimmed();
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0 || parameter.left(equals).trimmed().compare(u"charset", Qt::CaseInsensitive) != 0)
            continue;
        QString value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

std::optional<QString> X11TextDecoder::decode(const QByteArray &bytes, const QString &target, const QString &replyType)
{
    // The type of the answer says what the owner sent, whatever was asked for (TEXT).
    for (const QString &name : {replyType, target}) {
        if (name == u"UTF8_STRING")
            return QString::fromUtf8(bytes);
        if (name == u"STRING" || name == u"C_STRING")
            return QString::fromLatin1(bytes);
        if (name == u"COMPOUND_TEXT")
            return fromCompoundText(bytes);
    }
    const QString charset = charsetOf(target);
    if (!charset.isEmpty())
        return fromCharset(bytes, charset);
    if (target.compare(u"text/plain", Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(bytes);
    if (target == u"TEXT") {
        // An owner that names no known type: UTF-8 when the bytes are, else Latin-1.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        return utf8.hasError() ? QString::fromLatin1(bytes) : text;
    }
    return std::nullopt;
}

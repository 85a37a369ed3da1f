/*
 * Extracts plain text from RTF by walking its bytes once. Reader::read keeps a stack of group
 * states and hands each backslash to readControl, which returns the index to go on from;
 * controlWord acts on the named commands. Text takes two ways to the result: addByte collects
 * code-page bytes in m_bytes, and addCharacter appends Unicode characters directly. Whatever
 * appends a character or changes the code page must call flushBytes first, or the collected bytes
 * would land in the wrong place or be decoded wrongly.
 */
#include "capture/RTFTextReader.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Deeper nesting than this is no real document; reading stops there.
constexpr qsizetype maxGroupDepth = 4096;
// Control words and their numbers are short; longer runs are damage.
constexpr qsizetype maxWordLength = 32;
constexpr qsizetype maxNumberLength = 10;

// Settings that end with their group: read() copies them on an opening brace and drops the copy on
// the closing one.
struct GroupState
{
    bool skip = false; // inside a destination whose text is not part of the document
    int unicodeSkip = 1; // \ucN: fallback characters that follow each \uN
};

// Destinations that hold no document text.
bool isSkippedDestination(QByteArrayView word)
{
    static const QList<QByteArrayView> words{
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl",
        "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "footnote",
        "listtable", "listoverridetable", "rsidtbl", "generator", "themedata",
        "colorschememapping", "latentstyles", "datastore", "filetbl", "revtbl",
        "xmlnstbl", "fldinst", "private", "userprops", "xe", "tc", "txe", "nonshppict",
    };
    return words.contains(word);
}

// Gives a null character for words not listed, which controlWord takes as nothing to add;
// formatting such as \b thus leaves no trace in the text.
QChar specialCharacter(QByteArrayView word)
{
    static const QHash<QByteArray, char16_t> characters{
        {"emdash", u'\u2014'}, {"endash", u'\u2013'}, {"emspace", u'\u2003'},
        {"enspace", u'\u2002'}, {"qmspace", u'\u2005'}, {"bullet", u'\u2022'},
        {"lquote", u'\u2018'}, {"rquote", u'\u2019'}, {"ldblquote", u'\u201C'},
        {"rdblquote", u'\u201D'}, {"zwj", u'\u200D'}, {"zwnj", u'\u200C'},
        {"par", u'\n'}, {"line", u'\n'}, {"sect", u'\n'}, {"page", u'\n'}, {"row", u'\n'},
        {"tab", u'\t'}, {"cell", u'\t'},
    };
    return QChar(characters.value(word.toByteArray(), 0));
}

class Reader
{
public:
    explicit Reader(const QByteArray &rtf) : m_data(rtf) { setCodePage(1252); }

    QString read(qsizetype start)
    {
        std::vector<GroupState> groups;
        qsizetype i = start;
        const qsizetype n = m_data.size();
        while (i < n) {
            const char c = m_data[i];
            if (c == '{') {
                flushBytes();
                // Fallback characters do not reach across a brace, so a missing one cannot swallow
                // text after it.
                m_pendingSkip = 0;
                if (qsizetype(groups.size()) >= maxGroupDepth)
                    break;
                groups.push_back(groups.empty() ? GroupState{} : groups.back());
                ++i;
                continue;
            }
            if (c == '}') {
                flushBytes();
                m_pendingSkip = 0;
                if (groups.empty())
                    break;
                groups.pop_back();
                if (groups.empty())
                    break; // the document's own group has ended
                ++i;
                continue;
            }
            if (groups.empty())
                break;
            GroupState &group = groups.back();
            if (c == '\\') {
                i = readControl(i + 1, group);
                continue;
            }
            // Bare line breaks only wrap the source; it takes \par or an escaped line break to
            // make one in the text.
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            addByte(group, c);
            ++i;
        }
        flushBytes();
        return m_text;
    }

private:
    // Takes the index after the backslash and returns the first one not consumed, at most the
    // data's size.
    qsizetype readControl(qsizetype i, GroupState &group)
    {
        const qsizetype n = m_data.size();
        if (i >= n)
            return i;
        const char c = m_data[i];
        if (isAsciiLetter(c)) {
            const qsizetype wordStart = i;
            while (i < n && isAsciiLetter(m_data[i]))
                ++i;
            // An overlong word is damage: it is consumed whole and matches nothing.
            const QByteArrayView word = i - wordStart <= maxWordLength
                ? QByteArrayView(m_data.constData() + wordStart, i - wordStart)
                : QByteArrayView();
            std::optional<qint64> number;
            bool negative = false;
            if (i < n && m_data[i] == '-') {
                negative = true;
                ++i;
            }
            const qsizetype numberStart = i;
            qint64 value = 0;
            // Digits past the tenth are consumed but left out of the value, which therefore fits a
            // qint64.
            while (i < n && isAsciiDigit(m_data[i])) {
                if (i - numberStart < maxNumberLength)
                    value = value * 10 + (m_data[i] - '0');
                ++i;
            }
            if (i > numberStart)
                number = negative ? -value : value;
            if (i < n && m_data[i] == ' ')
                ++i; // the delimiting space belongs to the control word
            return controlWord(word, number, group, i);
        }
        if (c == '\'') {
            if (i + 2 < n && isHexDigit(m_data[i + 1]) && isHexDigit(m_data[i + 2])) {
                // The escape \'e9 gives 14 * 16 + 9 = 233, a byte still to be decoded with the
                // code page.
                const char byte = char(hexValue(m_data[i + 1]) * 16 + hexValue(m_data[i + 2]));
                addByte(group, byte);
                return i + 3;
            }
            // A broken escape: dropped with the one hex digit it may have.
            ++i;
            if (i < n && isHexDigit(m_data[i]))
                ++i;
            return i;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            // Goes in as a byte, so it can also count as a fallback character.
            addByte(group, c);
            break;
        case '~':
            addCharacter(group, QChar(0x00A0));
            break;
        case '_':
            addCharacter(group, QChar(0x2011));
            break;
        case '*':
            // An optional destination: none of them carries text this reader keeps.
            group.skip = true;
            break;
        case '\r':
        case '\n':
            addCharacter(group, QChar(u'\n'));
            break;
        default:
            break; // \- optional hyphen, \: index separator and unknown symbols
        }
        return i + 1;
    }

    qsizetype controlWord(QByteArrayView word, std::optional<qint64> number, GroupState &group,
                          qsizetype next)
    {
        if (word == "bin") {
            // Binary data of the given length follows; it is never text.
            const qint64 length = qMax<qint64>(0, number.value_or(0));
            // Jumping over the data keeps braces and backslashes in it from being read as RTF. The
            // target is capped at the data's size, so a length that is too large simply ends the
            // reading.
            return qMin<qint64>(m_data.size(), next + length);
        }
        if (word == "u" && number) {
            qint64 code = *number;
            if (code < 0)
                code += 65536;
            if (code >= 0 && code <= 0xFFFF)
                addCharacter(group, QChar(char16_t(code)));
            m_pendingSkip = group.unicodeSkip;
            return next;
        }
        if (word == "uc") {
            // Holds for this group and those opened inside it later. The range limits how much
            // text a damaged number can swallow.
            group.unicodeSkip = int(std::clamp<qint64>(number.value_or(1), 0, 16));
            return next;
        }
        if (word == "ansicpg" && number) {
            // The bytes collected so far belong to the old code page.
            flushBytes();
            setCodePage(int(*number));
            return next;
        }
        if (word == "mac" || word == "pc" || word == "pca") {
            flushBytes();
            setCodePage(word == "mac" ? 10000 : word == "pc" ? 437 : 850);
            return next;
        }
        if (isSkippedDestination(word)) {
            // Hides the rest of this group and the groups inside it, up to its closing brace.
            group.skip = true;
            return next;
        }
        const QChar special = specialCharacter(word);
        if (!special.isNull())
            addCharacter(group, special);
        return next;
    }

    // A literal byte and a hex escape each count as one fallback character. Skipped groups return
    // first, so their bytes do not use up the count.
    void addByte(const GroupState &group, char byte)
    {
        if (group.skip)
            return;
        if (m_pendingSkip > 0) {
            --m_pendingSkip; // the fallback of a preceding \uN
            return;
        }
        m_bytes.append(byte);
    }

    void addCharacter(const GroupState &group, QChar character)
    {
        if (group.skip)
            return;
        flushBytes();
        m_text.append(character);
    }

    // Decodes the collected bytes together, because one character may take several: in code page
    // 932, \'82\'a0 is a single character.
    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        m_text.append(m_decoder ? m_decoder->decode(m_bytes) : QString::fromLatin1(m_bytes));
        m_bytes.clear();
    }

    void setCodePage(int codePage)
    {
        QByteArray name;
        switch (codePage) {
        case 10000:
            name = "macintosh";
            break;
        case 437:
        case 850:
        case 932:
        case 936:
        case 949:
        case 950:
            name = "CP" + QByteArray::number(codePage);
            break;
        case 65001:
            name = "UTF-8";
            break;
        default:
            name = "windows-" + QByteArray::number(codePage);
            break;
        }
        auto decoder = std::make_unique<QStringDecoder>(name.constData());
        // Which names are known depends on the Qt build; code page numbers that do not exist also
        // end up here.
        if (!decoder->isValid())
            decoder = std::make_unique<QStringDecoder>("windows-1252");
        if (!decoder->isValid())
            decoder.reset(); // Latin-1 then
        m_decoder = std::move(decoder);
    }

    static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isHexDigit(char c)
    {
        return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    static int hexValue(char c)
    {
        if (isAsciiDigit(c))
            return c - '0';
        // Setting bit 0x20 turns a capital into its small letter: 'F' becomes 'f', giving 5 + 10 =
        // 15.
        return (c | 0x20) - 'a' + 10;
    }

    // Not a copy, so the caller's bytes must outlive the Reader.
    const QByteArray &m_data;
    QString m_text;
    QByteArray m_bytes;
    std::unique_ptr<QStringDecoder> m_decoder;
    int m_pendingSkip = 0;
};

} // namespace

std::optional<QString> RTFTextReader::plainText(const QByteArray &rtf)
{
    qsizetype start = 0;
    while (start < rtf.size() && (rtf[start] == ' ' || rtf[start] == '\t' || rtf[start] == '\r'
                                  || rtf[start] == '\n'))
        ++start;
    if (!QByteArrayView(rtf).sliced(start).startsWith("{\\rtf"))
        return std::nullopt;
    // The check above guarantees that read() starts on a brace, which opens the first group; its
    // loop stops at once when no group is open.
    return Reader(rtf).read(start);
}

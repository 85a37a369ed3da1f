/*
 * Changes the case style of identifiers and sorts, filters and trims lines of text. Most of the
 * work is done on views into the caller's string: the text is cut into line views, these are
 * reordered, dropped or converted, and a new string is built at the end. Case conversion finds the
 * word ranges of each line by walking its user-perceived characters, then writes the words back
 * with the separator and capitals of the style. ASCII has short paths of its own, and other text
 * goes through Qt's Unicode functions.
 */
#include "transforms/TextTransforms.h"

#include "text/TextFunctions.h"
#include "text/Utf8Text.h"

#include <QCollator>
#include <QLocale>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <numeric>
#include <optional>

namespace {

// Pieces between line breaks, empty pieces kept.
QList<QStringView> splitAtLineBreaks(QStringView text)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    // The result has at least one piece, even for an empty text, and lineViews() relies on that
    // when it calls last(). The pieces point into the given text, which must outlive them.
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] != QLatin1Char('\n'))
            continue;
        qsizetype end = i;
        // With end > start the look back stays inside the current piece. For "a\r\n\nb" the pieces
        // are "a", "" and "b".
        if (end > start && text[end - 1] == QLatin1Char('\r'))
            --end;
        pieces.append(text.sliced(start, end - start));
        start = i + 1;
    }
    pieces.append(text.sliced(start));
    return pieces;
}

// A final line break ends the last line and does not open another: "a\n" gives one line, "a\n\n"
// gives "a" and an empty line, and an empty text gives none.
QList<QStringView> lineViews(QStringView text)
{
    QList<QStringView> lines = splitAtLineBreaks(text);
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString joinLines(const QList<QStringView> &lines)
{
    qsizetype total = lines.size();
    for (QStringView line : lines)
        total += line.size();
    QString out;
    out.reserve(total);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out.append(QLatin1Char('\n'));
        out.append(lines.at(i));
    }
    return out;
}

// The classes of one user-perceived character.
struct CharClass
{
    bool letter = false;
    bool number = false;
    bool upper = false;
    bool lower = false;
};

// Expects a non-empty character. The first code point decides between letter and number, while
// case is judged on the whole cluster, so an e followed by a combining accent is still a
// lower-case letter.
CharClass classify(QStringView ch)
{
    CharClass cls;
    const char16_t first = ch[0].unicode();
    if (ch.size() == 1 && first < 0x80) {
        cls.upper = first >= 'A' && first <= 'Z';
        cls.lower = first >= 'a' && first <= 'z';
        cls.letter = cls.upper || cls.lower;
        cls.number = first >= '0' && first <= '9';
        return cls;
    }
    char32_t scalar = first;
    qsizetype scalarLength = 1;
    if (QChar::isHighSurrogate(first) && ch.size() > 1 && QChar::isLowSurrogate(ch[1].unicode())) {
        scalar = QChar::surrogateToUcs4(first, ch[1].unicode());
        scalarLength = 2;
    }
    const QChar::Category category = QChar::category(scalar);
    // Letter-like numbers such as the Roman numeral Ⅷ count as both letter and number.
    cls.letter = QChar::isLetter(scalar) || category == QChar::Number_Letter;
    cls.number = QChar::isNumber(scalar);
    if (!cls.letter && !cls.number)
        return cls;
    const bool single = scalarLength == ch.size();
    const QString text = ch.toString();
    const QString upper = text.toUpper();
    const QString lower = text.toLower();
    // Letters without case, such as Chinese ones, are equal to both of their conversions. Without
    // this test they would count as upper and lower case at once.
    const bool cased = (single && (category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase
                                   || category == QChar::Letter_Titlecase))
        || upper != text || lower != text;
    cls.upper = (single && category == QChar::Letter_Uppercase) || (cased && upper == text);
    cls.lower = (single && category == QChar::Letter_Lowercase) || (cased && lower == text);
    return cls;
}

// Walks the user-perceived characters of a line. Two ASCII units in a row are always
// separate characters inside a line, so the boundary search runs only near non-ASCII.
class CharacterWalker
{
public:
    explicit CharacterWalker(QStringView line) : m_line(line) {}

    // The end of the character that starts at pos.
    qsizetype end(qsizetype pos)
    {
        // Looks one unit ahead because a combining mark may follow an ASCII letter and belong to
        // it. The shortcut needs a line without line feeds, as a carriage return and line feed
        // form one character.
        if (m_line[pos].unicode() < 0x80 && (pos + 1 == m_line.size() || m_line[pos + 1].unicode() < 0x80))
            return pos + 1;
        // Built at the first character that needs it and then kept for the rest of the line, so a
        // purely ASCII line never pays for it.
        if (!m_finder) {
            m_copy = m_line.toString();
            m_finder.emplace(QTextBoundaryFinder::Grapheme, m_copy);
        }
        m_finder->setPosition(pos);
        const qsizetype next = m_finder->toNextBoundary();
        // Falls back to the end of the line when no further boundary is found, so the walk always
        // moves forward.
        return next > pos ? next : m_line.size();
    }

private:
    QStringView m_line;
    QString m_copy;
    std::optional<QTextBoundaryFinder> m_finder;
};

// A half-open range of UTF-16 offsets into the line.
struct WordRange
{
    qsizetype begin;
    qsizetype end;
};

// Walks the line once with the previous, current and, if needed, next character, and closes a word
// at a separator or before a capital that starts a new one. "XMLHttp2Go now" gives XML, Http2, Go
// and now. A wordBegin of -1 means that no word is open.
QList<WordRange> wordRanges(QStringView line)
{
    QList<WordRange> words;
    CharacterWalker walker(line);
    const qsizetype size = line.size();
    qsizetype wordBegin = -1;
    CharClass previous;
    qsizetype pos = 0;
    qsizetype end = size > 0 ? walker.end(0) : 0;
    CharClass current = size > 0 ? classify(line.sliced(0, end)) : CharClass{};
    while (pos < size) {
        const qsizetype nextPos = end;
        qsizetype nextEnd = nextPos;
        std::optional<CharClass> next;
        // Classifies the next character at most once per step; the result serves both the capital
        // test and the move to the next position. It may only be called while nextPos is inside
        // the line.
        auto lookAhead = [&]() -> const CharClass & {
            if (!next) {
                nextEnd = walker.end(nextPos);
                next = classify(line.sliced(nextPos, nextEnd - nextPos));
            }
            return *next;
        };
        if (!current.letter && !current.number) {
            if (wordBegin >= 0)
                words.append({wordBegin, pos});
            wordBegin = -1;
        } else {
            if (wordBegin >= 0 && current.upper) {
                const bool nextIsLower = nextPos < size && lookAhead().lower;
                // In "XMLHttp" the H follows a capital and precedes a lower-case t, so the word
                // ends before H. The M and L are followed by capitals and stay in the run.
                if (previous.lower || previous.number || (previous.upper && nextIsLower)) {
                    words.append({wordBegin, pos});
                    wordBegin = -1;
                }
            }
            if (wordBegin < 0)
                wordBegin = pos;
        }
        previous = current;
        pos = nextPos;
        if (pos < size) {
            current = lookAhead();
            end = nextEnd;
        }
    }
    // A word that reaches the end of the line has met no separator to close it.
    if (wordBegin >= 0)
        words.append({wordBegin, size});
    return words;
}

QStringList wordsOf(QStringView line)
{
    QStringList words;
    for (const WordRange &range : wordRanges(line))
        words.append(line.sliced(range.begin, range.end - range.begin).toString());
    return words;
}

// Appends the word lower-cased, its first character upper-cased when asked.
void appendWord(QString &out, QStringView word, bool capitalize)
{
    if (isAscii(word)) {
        const qsizetype at = out.size();
        out.resize(at + word.size());
        // Taken after the resize, which may move the buffer.
        QChar *dst = out.data() + at;
        for (qsizetype i = 0; i < word.size(); ++i) {
            char16_t c = word[i].unicode();
            if (c >= 'A' && c <= 'Z')
                c = char16_t(c + 32);
            dst[i] = QChar(c);
        }
        // The word must not be empty, which holds for the ranges from wordRanges(). A leading
        // digit stays as it is.
        if (capitalize && dst[0].unicode() >= 'a' && dst[0].unicode() <= 'z')
            dst[0] = QChar(char16_t(dst[0].unicode() - 32));
        return;
    }
    const QString lower = word.toString().toLower();
    if (!capitalize) {
        out.append(lower);
        return;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype firstLength = finder.toNextBoundary();
    if (firstLength <= 0)
        firstLength = lower.size();
    // Upper-casing can lengthen the text, as ß becomes SS, so the first character is converted on
    // its own and the rest appended after it.
    out.append(lower.left(firstLength).toUpper());
    out.append(QStringView(lower).sliced(firstLength));
}

// Whatever stands between words is dropped and replaced by the separator of the style: "max-retry
// count" becomes maxRetryCount, MaxRetryCount, max_retry_count, max-retry-count or
// MAX_RETRY_COUNT.
void appendConvertedLine(QString &out, QStringView line, CaseStyle style)
{
    const QList<WordRange> words = wordRanges(line);
    if (words.isEmpty()) {
        out.append(line);
        return;
    }
    // Marks where this line begins in the shared output, so that the upper-case pass below leaves
    // earlier lines alone.
    const qsizetype lineStart = out.size();
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QStringView word = line.sliced(words[i].begin, words[i].end - words[i].begin);
        switch (style) {
        case CaseStyle::camel:
            appendWord(out, word, i > 0);
            break;
        case CaseStyle::pascal:
            appendWord(out, word, true);
            break;
        case CaseStyle::snake:
        case CaseStyle::upperSnake:
            if (i > 0)
                out.append(QLatin1Char('_'));
            appendWord(out, word, false);
            break;
        case CaseStyle::kebab:
            if (i > 0)
                out.append(QLatin1Char('-'));
            appendWord(out, word, false);
            break;
        }
    }
    if (style == CaseStyle::upperSnake) {
        QStringView converted = QStringView(out).sliced(lineStart);
        if (isAscii(converted)) {
            QChar *dst = out.data() + lineStart;
            for (qsizetype i = 0; i < converted.size(); ++i) {
                const char16_t c = dst[i].unicode();
                if (c >= 'a' && c <= 'z')
                    dst[i] = QChar(char16_t(c - 32));
            }
        } else {
            // Converted into a separate string before the truncation, because the view points into
            // out and the upper-case text may have another length.
            const QString upper = converted.toString().toUpper();
            out.truncate(lineStart);
            out.append(upper);
        }
    }
}

// The collation of the current locale; the C locale has none, so it borrows English.
QCollator lineCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

// Covers the tab and every Unicode space separator, the no-break space included.
bool isBlankTrimmed(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QStringList splitWords(const QString &line)
{
    return wordsOf(line);
}

QString convertCase(const QString &text, CaseStyle style)
{
    // Uses the plain split, not lineViews(), so a final line break survives: "a b\n" becomes
    // "aB\n" in camel style.
    const QList<QStringView> lines = splitAtLineBreaks(text);
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out.append(QLatin1Char('\n'));
        appendConvertedLine(out, lines.at(i), style);
    }
    return out;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    for (QStringView line : lineViews(text))
        lines.append(line.toString());
    return lines;
}

QString plainText(const QString &text)
{
    return text;
}

QString trimText(const QString &text)
{
    return trimWhitespaceAndLineBreaks(text);
}

QString sortLines(const QString &text)
{
    const QList<QStringView> lines = lineViews(text);
    const QCollator collator = lineCollator();
    // Each line gets its sort key once, and the sort then moves indices instead of keys and lines.
    // For the lines b, B, a10, a2 the order becomes 3, 2, 0, 1, which is a2, a10, b, B; b stays
    // ahead of B because equal keys keep their input order.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(lines.size()));
    for (QStringView line : lines)
        keys.push_back(collator.sortKey(line.toString()));
    std::vector<qsizetype> order(size_t(lines.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    QList<QStringView> sorted;
    sorted.reserve(lines.size());
    for (qsizetype index : order)
        sorted.append(lines.at(index));
    return joinLines(sorted);
}

QString uniqueLines(const QString &text)
{
    const QList<QStringView> lines = lineViews(text);
    QSet<QString> seen;
    seen.reserve(lines.size());
    QList<QStringView> kept;
    for (QStringView line : lines) {
        // The normalized form serves only for comparing, and the line is written back as it was
        // spelled. ASCII text is already in that form and skips the work. Case still counts, so
        // "A" and "a" are both kept.
        QString key = isAscii(line) ? line.toString() : line.toString().normalized(QString::NormalizationForm_C);
        if (seen.contains(key))
            continue;
        seen.insert(std::move(key));
        kept.append(line);
    }
    return joinLines(kept);
}

QString removeBlankLines(const QString &text)
{
    const QList<QStringView> lines = lineViews(text);
    QList<QStringView> kept;
    for (QStringView line : lines) {
        // all_of is true for an empty range, so empty lines go as well.
        if (std::all_of(line.begin(), line.end(), isBlankTrimmed))
            continue;
        kept.append(line);
    }
    return joinLines(kept);
}

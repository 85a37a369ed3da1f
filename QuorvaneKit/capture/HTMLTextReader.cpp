/*
 * Turns HTML into plain text in one forward pass, without building a tree. The reading loop sends
 * each '<' to the tag reader, each '&' to the reference reader and the other characters to the
 * text path, all sharing one position and one output string. White space and block ends are not
 * written when they are met but kept as flags, and the next piece of content decides what
 * separator they become. Text must therefore go through beginContent() before it is appended, or
 * separators are lost or misplaced.
 */
#include "capture/HTMLTextReader.h"

#include <QHash>
#include <QSet>

namespace {

// Elements that stand on lines of their own.
bool isBlock(QStringView name)
{
    // Names are compared in lower case, which tag() provides. The elements br, hr, table and pre
    // get their own treatment in element() before this set is asked.
    static const QSet<QString> names{
        QStringLiteral("address"), QStringLiteral("article"), QStringLiteral("aside"),
        QStringLiteral("blockquote"), QStringLiteral("caption"), QStringLiteral("center"),
        QStringLiteral("dd"), QStringLiteral("details"), QStringLiteral("dialog"),
        QStringLiteral("dir"), QStringLiteral("div"), QStringLiteral("dl"), QStringLiteral("dt"),
        QStringLiteral("fieldset"), QStringLiteral("figcaption"), QStringLiteral("figure"),
        QStringLiteral("footer"), QStringLiteral("form"), QStringLiteral("h1"), QStringLiteral("h2"),
        QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
        QStringLiteral("header"), QStringLiteral("hgroup"), QStringLiteral("li"), QStringLiteral("main"),
        QStringLiteral("menu"), QStringLiteral("nav"), QStringLiteral("ol"), QStringLiteral("p"),
        QStringLiteral("pre"), QStringLiteral("section"), QStringLiteral("summary"), QStringLiteral("td"),
        QStringLiteral("th"), QStringLiteral("tr"), QStringLiteral("ul"),
    };
    return names.contains(name.toString());
}

// Elements whose content is no text for a reader.
bool isHidden(QStringView name)
{
    return name == u"script" || name == u"style" || name == u"title" || name == u"template"
           || name == u"noscript";
}

// The named character references of HTML 4, which Qt's import knows too.
const QHash<QString, char32_t> &entities()
{
    // Built once, on the first call, and only read afterwards. Keys keep their case, since
    // "dagger" and "Dagger" or "eacute" and "Eacute" are different characters.
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t{
            {QStringLiteral("amp"), U'&'}, {QStringLiteral("lt"), U'<'}, {QStringLiteral("gt"), U'>'},
            {QStringLiteral("quot"), U'"'}, {QStringLiteral("apos"), U'\''}, {QStringLiteral("OElig"), 0x152},
            {QStringLiteral("oelig"), 0x153}, {QStringLiteral("Scaron"), 0x160}, {QStringLiteral("scaron"), 0x161},
            {QStringLiteral("Yuml"), 0x178}, {QStringLiteral("fnof"), 0x192}, {QStringLiteral("circ"), 0x2c6},
            {QStringLiteral("tilde"), 0x2dc}, {QStringLiteral("ensp"), 0x2002}, {QStringLiteral("emsp"), 0x2003},
            {QStringLiteral("thinsp"), 0x2009}, {QStringLiteral("zwnj"), 0x200c}, {QStringLiteral("zwj"), 0x200d},
            {QStringLiteral("lrm"), 0x200e}, {QStringLiteral("rlm"), 0x200f}, {QStringLiteral("ndash"), 0x2013},
            {QStringLiteral("mdash"), 0x2014}, {QStringLiteral("lsquo"), 0x2018}, {QStringLiteral("rsquo"), 0x2019},
            {QStringLiteral("sbquo"), 0x201a}, {QStringLiteral("ldquo"), 0x201c}, {QStringLiteral("rdquo"), 0x201d},
            {QStringLiteral("bdquo"), 0x201e}, {QStringLiteral("dagger"), 0x2020}, {QStringLiteral("Dagger"), 0x2021},
            {QStringLiteral("bull"), 0x2022}, {QStringLiteral("hellip"), 0x2026}, {QStringLiteral("permil"), 0x2030},
            {QStringLiteral("prime"), 0x2032}, {QStringLiteral("Prime"), 0x2033}, {QStringLiteral("lsaquo"), 0x2039},
            {QStringLiteral("rsaquo"), 0x203a}, {QStringLiteral("oline"), 0x203e}, {QStringLiteral("frasl"), 0x2044},
            {QStringLiteral("euro"), 0x20ac}, {QStringLiteral("trade"), 0x2122}, {QStringLiteral("larr"), 0x2190},
            {QStringLiteral("uarr"), 0x2191}, {QStringLiteral("rarr"), 0x2192}, {QStringLiteral("darr"), 0x2193},
            {QStringLiteral("harr"), 0x2194}, {QStringLiteral("lArr"), 0x21d0}, {QStringLiteral("rArr"), 0x21d2},
            {QStringLiteral("hArr"), 0x21d4}, {QStringLiteral("forall"), 0x2200}, {QStringLiteral("part"), 0x2202},
            {QStringLiteral("exist"), 0x2203}, {QStringLiteral("empty"), 0x2205}, {QStringLiteral("nabla"), 0x2207},
            {QStringLiteral("isin"), 0x2208}, {QStringLiteral("notin"), 0x2209}, {QStringLiteral("ni"), 0x220b},
            {QStringLiteral("prod"), 0x220f}, {QStringLiteral("sum"), 0x2211}, {QStringLiteral("minus"), 0x2212},
            {QStringLiteral("lowast"), 0x2217}, {QStringLiteral("radic"), 0x221a}, {QStringLiteral("prop"), 0x221d},
            {QStringLiteral("infin"), 0x221e}, {QStringLiteral("ang"), 0x2220}, {QStringLiteral("and"), 0x2227},
            {QStringLiteral("or"), 0x2228}, {QStringLiteral("cap"), 0x2229}, {QStringLiteral("cup"), 0x222a},
            {QStringLiteral("int"), 0x222b}, {QStringLiteral("there4"), 0x2234}, {QStringLiteral("sim"), 0x223c},
            {QStringLiteral("cong"), 0x2245}, {QStringLiteral("asymp"), 0x2248}, {QStringLiteral("ne"), 0x2260},
            {QStringLiteral("equiv"), 0x2261}, {QStringLiteral("le"), 0x2264}, {QStringLiteral("ge"), 0x2265},
            {QStringLiteral("sub"), 0x2282}, {QStringLiteral("sup"), 0x2283}, {QStringLiteral("nsub"), 0x2284},
            {QStringLiteral("sube"), 0x2286}, {QStringLiteral("supe"), 0x2287}, {QStringLiteral("oplus"), 0x2295},
            {QStringLiteral("otimes"), 0x2297}, {QStringLiteral("perp"), 0x22a5}, {QStringLiteral("sdot"), 0x22c5},
            {QStringLiteral("lceil"), 0x2308}, {QStringLiteral("rceil"), 0x2309}, {QStringLiteral("lfloor"), 0x230a},
            {QStringLiteral("rfloor"), 0x230b}, {QStringLiteral("lang"), 0x2329}, {QStringLiteral("rang"), 0x232a},
            {QStringLiteral("loz"), 0x25ca}, {QStringLiteral("spades"), 0x2660}, {QStringLiteral("clubs"), 0x2663},
            {QStringLiteral("hearts"), 0x2665}, {QStringLiteral("diams"), 0x2666},
        };
        // Latin-1 from U+00A0 on, in code point order.
        static const char *const latin1[] = {
            "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf",
            "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro", "para",
            "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest", "Agrave",
            "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc",
            "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc",
            "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN",
            "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil", "egrave",
            "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml", "eth", "ntilde", "ograve",
            "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute", "ucirc", "uuml",
            "yacute", "thorn", "yuml"};
        // The position in the list gives the code: "copy" is entry 9, so 0xa0 + 9 = 0xa9. Leaving
        // out or adding a name would shift every later one, and the bound must match the 96
        // entries.
        for (int i = 0; i < 96; ++i)
            t.insert(QString::fromLatin1(latin1[i]), char32_t(0xa0 + i));
        // Greek letters.
        static const char *const greek[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta",
                                            "Theta", "Iota", "Kappa", "Lambda", "Mu", "Nu", "Xi", "Omicron",
                                            "Pi", "Rho", nullptr, "Sigma", "Tau", "Upsilon", "Phi", "Chi",
                                            "Psi", "Omega"};
        // Capitals start at 0x391 and small letters at 0x3b1, in the same order: "Omega" is entry
        // 24, giving 0x3a9 and, as "omega", 0x3c9.
        for (int i = 0; i < 25; ++i) {
            // Entry 17 is a gap that keeps Sigma and the letters after it in step: there is no
            // capital at 0x3a2, and 0x3c2 is the final sigma, added below as "sigmaf".
            if (!greek[i])
                continue;
            const QString upper = QString::fromLatin1(greek[i]);
            t.insert(upper, char32_t(0x391 + i));
            t.insert(upper.toLower(), char32_t(0x3b1 + i));
        }
        t.insert(QStringLiteral("sigmaf"), 0x3c2);
        t.insert(QStringLiteral("thetasym"), 0x3d1);
        t.insert(QStringLiteral("upsih"), 0x3d2);
        t.insert(QStringLiteral("piv"), 0x3d6);
        return t;
    }();
    return table;
}

// White space that folds. U+00A0 is not among it, so one typed directly in the input passes
// through unchanged as content.
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The colon belongs to the name, so "<o:p>" is read as "o:p" and not mistaken for a paragraph.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

// Holds the state of one pass. The position and the output are not reset, so an object serves for
// a single read().
class Reader
{
public:
    // The input is only viewed, so its characters must outlive the reader. Reserving its length
    // spares most regrowth of the output, as markup usually makes the text shorter.
    explicit Reader(QStringView html) : m_in(html) { m_out.reserve(html.size()); }

    QString read()
    {
        const qsizetype size = m_in.size();
        while (m_pos < size) {
            const QChar c = m_in.at(m_pos);
            // When tag() returns true it has already moved the position past the markup. When it
            // returns false the position is unchanged and '<' goes on as text, as in "a < b".
            if (c == u'<' && tag())
                continue;
            if (c == u'&') {
                entity();
                continue;
            }
            character(c);
            ++m_pos;
        }
        // Settles white space still pending at the end: "a" followed by a line feed gives "a" and
        // one space.
        endBlock();
        return m_out;
    }

private:
    // Text: white space folds outside preformatted blocks.
    void character(QChar c)
    {
        if (m_preDepth > 0) {
            // A CR LF pair yields one line feed: the CR is dropped here and the LF comes as the
            // next character. A lone CR becomes a line feed. The look ahead works because read()
            // advances m_pos only after this call.
            if (c == u'\r') {
                if (m_pos + 1 < m_in.size() && m_in.at(m_pos + 1) == u'\n')
                    return;
                c = u'\n';
            }
            // The CR of a pair returns above without touching the flag, so "<pre>", CR, LF, "x"
            // gives just "x".
            if (m_skipNewline) {
                m_skipNewline = false;
                if (c == u'\n')
                    return;
            }
            content(c);
            return;
        }
        // Only noted, so a run of any length counts once, and beginContent() or endBlock() decides
        // whether a space is written.
        if (isSpace(c)) {
            m_pendingSpace = true;
            return;
        }
        content(c);
    }

    void content(QChar c)
    {
        beginContent();
        m_out.append(c);
    }

    // Writes the separator owed before new content. It has to run before the append, and it also
    // marks the block as filled when no character follows, which emptyBlock() relies on.
    void beginContent()
    {
        // The line feed between blocks is written only when something follows, so block ends at
        // the close of the input leave no empty line. White space before the first text of the new
        // block is dropped.
        if (m_newBlock) {
            if (m_anyBlock)
                m_out.append(u'\n');
            m_newBlock = false;
            m_pendingSpace = false;
        }
        if (m_pendingSpace) {
            // No space at the start of a block or right after a break: "a <br> b" gives "a", a
            // line feed and "b".
            if (m_blockHasContent && !m_afterBreak)
                m_out.append(u' ');
            m_pendingSpace = false;
        }
        m_anyBlock = true;
        m_blockHasContent = true;
        m_afterBreak = false;
    }

    // A block starts or ends: what follows goes on a line of its own.
    void endBlock()
    {
        // One space before a block end is kept: "<p>a </p><p>b</p>" gives "a ", a line feed and
        // "b". White space between the two tags would be dropped, because by then the block holds
        // nothing.
        if (m_pendingSpace && m_blockHasContent && !m_afterBreak && !m_newBlock)
            m_out.append(u' ');
        m_pendingSpace = false;
        // An end without content asks for no new line, so a row of tags such as "</li></ul><p>"
        // makes one line feed, not three.
        if (m_blockHasContent)
            m_newBlock = true;
        m_blockHasContent = false;
        m_afterBreak = false;
    }

    // A block of its own without text (a rule, the frame of a table).
    void emptyBlock()
    {
        // The middle call fills a block without text, which leaves an empty line: "a<hr>b" gives
        // "a", two line feeds and "b".
        endBlock();
        beginContent();
        endBlock();
    }

    void lineBreak()
    {
        // Cleared first, so that white space before the break is not written.
        m_pendingSpace = false;
        beginContent();
        m_out.append(u'\n');
        m_afterBreak = true;
    }

    // At '<': reads a tag, comment or declaration; false when this '<' is plain text.
    bool tag()
    {
        const qsizetype size = m_in.size();
        const qsizetype start = m_pos + 1;
        if (start >= size)
            return false;
        const QChar first = m_in.at(start);
        if (first == u'!') {
            if (m_in.sliced(start).startsWith(u"!--")) {
                const qsizetype end = m_in.indexOf(u"-->", start + 3);
                m_pos = end < 0 ? size : end + 3;
            } else {
                skipPast(u'>', start);
            }
            return true;
        }
        if (first == u'?') {
            skipPast(u'>', start);
            return true;
        }
        const bool closing = first == u'/';
        qsizetype nameStart = closing ? start + 1 : start;
        // A name must start with a letter; "<3" or "</ " stays in the text as typed.
        if (nameStart >= size || !m_in.at(nameStart).isLetter())
            return false;
        qsizetype nameEnd = nameStart;
        while (nameEnd < size && isNameChar(m_in.at(nameEnd)))
            ++nameEnd;
        const QString name = m_in.sliced(nameStart, nameEnd - nameStart).toString().toLower();
        // Attributes up to the '>' outside quotes; a tag cut off by the end takes the rest.
        qsizetype i = nameEnd;
        QChar quote;
        while (i < size) {
            const QChar c = m_in.at(i);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                // A quote opens only right after '=', so the '>' in title="x > y" does not end the
                // tag, while a stray apostrophe among the attributes cannot swallow the text that
                // follows.
                if (i > nameEnd && m_in.at(i - 1) == u'=')
                    quote = c;
            } else if (c == u'>') {
                break;
            }
            ++i;
        }
        // Set before element() is called, since a hidden element searches for its end tag from
        // here.
        m_pos = std::min(size, i + 1);
        element(name, closing);
        return true;
    }

    // Without a match the rest of the input is taken, so the pass still ends.
    void skipPast(QChar c, qsizetype from)
    {
        const qsizetype end = m_in.indexOf(c, from);
        m_pos = end < 0 ? m_in.size() : end + 1;
    }

    void element(const QString &name, bool closing)
    {
        // Nothing inside is parsed, so a '<' in a script opens no tag. The block flags stay as
        // they are: text before and after a script joins up, "a<script>x</script>b" giving "ab".
        // Without an end tag the rest is hidden.
        if (!closing && isHidden(name)) {
            // Raw text up to its end tag.
            const qsizetype end = m_in.indexOf(QStringLiteral("</") + name, m_pos, Qt::CaseInsensitive);
            if (end < 0) {
                m_pos = m_in.size();
            } else {
                m_pos = end;
                skipPast(u'>', end);
            }
            return;
        }
        // For br, hr and table the closing form acts like the opening one. A table thus gets an
        // empty line on both sides: "x<table><tr><td>a</table>y" puts two line feeds before "a"
        // and two after it.
        if (name == u"br") {
            lineBreak();
            return;
        }
        if (name == u"hr") {
            emptyBlock();
            return;
        }
        if (name == u"table") {
            emptyBlock();
            return;
        }
        if (name == u"pre") {
            endBlock();
            if (closing) {
                // Held at zero, because a stray "</pre>" counted as -1 would make the next "<pre>"
                // fold its white space.
                m_preDepth = std::max(0, m_preDepth - 1);
            } else {
                ++m_preDepth;
                m_skipNewline = true;
            }
            return;
        }
        if (isBlock(name))
            endBlock();
    }

    // At '&': a character reference, or a plain ampersand.
    void entity()
    {
        const qsizetype size = m_in.size();
        qsizetype i = m_pos + 1;
        char32_t code = 0;
        bool found = false;
        if (i < size && m_in.at(i) == u'#') {
            ++i;
            const bool hex = i < size && (m_in.at(i) == u'x' || m_in.at(i) == u'X');
            if (hex)
                ++i;
            const qsizetype digitsStart = i;
            quint64 value = 0;
            // At most eight digits are read, which keeps the value far from overflowing 64 bits; a
            // ninth would stay in the text.
            while (i < size && i - digitsStart < 8) {
                const int digit = QChar(m_in.at(i)).digitValue();
                const bool hexLetter = hex && QStringView(u"abcdefABCDEF").contains(m_in.at(i));
                if (digit < 0 && !hexLetter)
                    break;
                // "&#x41;" goes 4, then 4 * 16 + 1 = 65, which is "A". Hexadecimal letters have no
                // digit value and are counted from 'a' as 10.
                value = value * (hex ? 16 : 10)
                        + (digit >= 0 ? digit : (m_in.at(i).toLower().unicode() - u'a' + 10));
                ++i;
            }
            if (i > digitsStart) {
                found = true;
                // Zero, surrogates and values beyond Unicode become the replacement character
                // U+FFFD, so what reaches fromUcs4() is a valid code point.
                code = value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff) ? 0xfffd
                                                                                               : char32_t(value);
                if (i < size && m_in.at(i) == u';')
                    ++i;
            }
        } else {
            // The whole run of letters and digits has to be a known name: "&amp" works without its
            // semicolon, but "&ampx" is left as typed. The bound of 32 keeps the look ahead short.
            qsizetype end = i;
            while (end < size && end - i < 32 && m_in.at(end).isLetterOrNumber())
                ++end;
            const QStringView name = m_in.sliced(i, end - i);
            if (const auto known = entities().constFind(name.toString()); known != entities().cend()) {
                found = true;
                code = *known;
                i = end < size && m_in.at(end) == u';' ? end + 1 : end;
            }
        }
        // Only the ampersand is used up; what follows it is read again as ordinary text.
        if (!found) {
            content(u'&');
            ++m_pos;
            return;
        }
        m_pos = i;
        // A no-break space reads as a space, but one that never folds.
        if (code == 0xa0)
            code = U' ';
        // A reference such as "&#10;" folds like a typed line feed. Plain spaces are exempt, which
        // keeps no-break ones: "a &nbsp; b" has three spaces between the letters.
        if (m_preDepth == 0 && code != U' ' && isSpace(QChar(code))) {
            m_pendingSpace = true;
            return;
        }
        beginContent();
        // Goes straight to the output and is never read again, so "&amp;lt;" gives "&lt;" and
        // "&lt;p>" opens no tag. A code above 0xffff takes two UTF-16 units.
        m_out.append(QString::fromUcs4(&code, 1));
    }

    QStringView m_in;
    // The next character to read. tag() and entity() move it themselves, while character() leaves
    // that to read().
    qsizetype m_pos = 0;
    QString m_out;
    bool m_anyBlock = false;        // some block has been written
    bool m_blockHasContent = false; // the current block holds text or a break
    bool m_newBlock = false;        // the next text starts a new line
    bool m_pendingSpace = false;    // white space seen since the last text
    bool m_afterBreak = false;      // right after a line break
    bool m_skipNewline = false;     // a line feed right after <pre> is no text
    // Number of open pre elements; while above zero, white space is kept as typed.
    int m_preDepth = 0;
};

} // namespace

// The reader lives only within this expression, so the view need not stay valid after the call.
// Empty input gives an empty text.
QString HTMLTextReader::plainText(QStringView html)
{
    return Reader(html).read();
}

/*
 * Shortens menu text by flattening it to one line, listing its grapheme boundaries once, and
 * searching by halves for the largest number of characters that fits together with the ellipsis.
 * The boundaries are offsets into the flattened string, so both must come from the same text. The
 * search and the public truncated() share one cutting routine and therefore cut alike.
 */
#include "display/MenuTextFit.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringView trimmedSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// Offsets of the grapheme boundaries: 0, ..., text.size().
QList<qsizetype> characterBoundaries(const QString &text)
{
    QList<qsizetype> boundaries;
    boundaries.reserve(text.size() + 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary() returns -1 past the end, which stops the loop; an empty text yields just
    // the offset 0.
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        boundaries.append(at);
    return boundaries;
}

// `truncated` over a text and its boundaries, without splitting it into strings.
QString truncatedAt(const QString &text, const QList<qsizetype> &bounds, qsizetype keep, MenuTextFit::Mode mode)
{
    // There is one more offset than there are characters, so after the clamp bounds[keep] is a
    // valid index.
    const qsizetype count = bounds.size() - 1;
    keep = std::clamp<qsizetype>(keep, 0, count);
    if (mode == MenuTextFit::Mode::tail)
        return trimmedSpacesAndTabs(QStringView(text).left(bounds[keep])).toString() + QChar(MenuTextFit::ellipsis);
    // An odd count favours the start: keep 5 gives a head of 3 and a tail of 2.
    const qsizetype tail = keep / 2;
    const qsizetype head = keep - tail;
    QString result = QStringView(text).left(bounds[head]).toString();
    result += MenuTextFit::ellipsis;
    result += QStringView(text).mid(bounds[count - tail]);
    return result;
}

} // namespace

QString MenuTextFit::flattened(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i; // CR LF is one break
        result += (isLineBreak(c) || c == u'\t') ? QChar(u' ') : c;
    }
    return result;
}

double MenuTextFit::width(const QString &text, const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

QString MenuTextFit::truncated(const QStringList &characters, qsizetype keep, Mode mode)
{
    const QString text = characters.join(QString());
    QList<qsizetype> bounds{0};
    for (const QString &character : characters)
        bounds.append(bounds.constLast() + character.size());
    return truncatedAt(text, bounds, keep, mode);
}

QString MenuTextFit::fit(const QString &text, const QFont &font, Mode mode, double maxWidth)
{
    const QString s = flattened(text);
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(s) <= maxWidth)
        return s;
    const QList<qsizetype> bounds = characterBoundaries(s);
    const qsizetype n = bounds.size() - 1;
    qsizetype lo = 0;
    // The whole text is already known to be too wide, so the search stops at n - 1 characters.
    qsizetype hi = n >= 2 ? n - 1 : 0;
    while (lo < hi) {
        // Rounded up so that mid exceeds lo: with lo 3 and hi 4, rounding down would try 3
        // forever.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(truncatedAt(s, bounds, mid, mode)) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    // If nothing fits, lo is 0 and the ellipsis stands alone, even when it is wider than maxWidth.
    return truncatedAt(s, bounds, lo, mode);
}

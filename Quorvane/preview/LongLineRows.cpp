#include "preview/LongLineRows.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Where the row from `from` ends when the line runs on past `from + length`.
qsizetype rowEnd(QStringView text, qsizetype from, qsizetype length)
{
    const qsizetype end = from + length;
    for (qsizetype i = end; i > from + length / 2; --i) {
        if (text[i - 1].isSpace())
            return i;
    }
    // No space: between two characters, never inside one (surrogates, combining marks,
    // an emoji sequence), judged from the text around the end.
    constexpr qsizetype context = 64;
    const qsizetype windowStart = std::max(from, end - context);
    const qsizetype windowEnd = std::min(text.size(), end + context);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.constData() + windowStart,
                                  windowEnd - windowStart);
    graphemes.setPosition(end - windowStart);
    const qsizetype boundary =
        graphemes.isAtBoundary() ? end - windowStart : qsizetype(graphemes.toPreviousBoundary());
    if (boundary > 0 && windowStart + boundary > from)
        return windowStart + boundary;
    return text[end - 1].isHighSurrogate() && text[end].isLowSurrogate() ? end - 1 : end;
}

} // namespace

LongLineRows::LongLineRows(const QString &text) : m_text(text)
{
    const QStringView view(text);
    QList<qsizetype> cuts;
    qsizetype lineStart = 0;
    while (lineStart < view.size()) {
        qsizetype lineEnd = view.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = view.size();
        for (qsizetype row = lineStart; lineEnd - row > rowLength;) {
            row = rowEnd(view, row, rowLength);
            cuts.append(row);
        }
        lineStart = lineEnd + 1;
    }
    if (cuts.isEmpty()) {
        m_shown = text;
        return;
    }
    m_shown.reserve(text.size() + cuts.size());
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        m_shown.append(view.sliced(from, cut - from));
        m_breaks.append(m_shown.size());
        m_shown.append(u'\n');
        from = cut;
    }
    m_shown.append(view.sliced(from));
}

qsizetype LongLineRows::breaksBefore(qsizetype position) const
{
    return std::lower_bound(m_breaks.cbegin(), m_breaks.cend(), position) - m_breaks.cbegin();
}

qsizetype LongLineRows::shownPosition(qsizetype offset) const
{
    // The k-th break (from 0) stands at cut k plus k: a cut at or before `offset` is one
    // whose break lies before `offset` plus the breaks counted so far.
    qsizetype low = 0;
    qsizetype high = m_breaks.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (m_breaks[mid] - mid <= offset)
            low = mid + 1;
        else
            high = mid;
    }
    return offset + low;
}

qsizetype LongLineRows::textOffset(qsizetype position) const
{
    return position - breaksBefore(position);
}

bool LongLineRows::continuesLine(qsizetype position) const
{
    return position > 0 && std::binary_search(m_breaks.cbegin(), m_breaks.cend(), position - 1);
}

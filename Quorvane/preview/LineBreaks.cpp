/*
 * Copies the text from the first foreign break onwards with each break as one LF, so "a\r\nb\rc"
 * becomes "a\nb\nc".
 */
#include "preview/LineBreaks.h"

namespace LineBreaks {

QString normalized(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *data = text.constData();
    qsizetype first = 0;
    while (first < n && data[first] != u'\r' && data[first] != QChar::ParagraphSeparator)
        ++first;
    if (first == n)
        return text;

    QString out;
    // The result is never longer than the input, so this reserve is enough.
    out.reserve(n);
    out.append(data, first);
    for (qsizetype i = first; i < n; ++i) {
        const QChar c = data[i];
        if (c == u'\r') {
            out.append(u'\n');
            // Steps over the LF of a CRLF, which would otherwise add a second break.
            if (i + 1 < n && data[i + 1] == u'\n')
                ++i;
        } else if (c == QChar::ParagraphSeparator) {
            out.append(u'\n');
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace LineBreaks

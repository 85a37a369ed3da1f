#include "palette/LeadingCharacters.h"

#include <QTextBoundaryFinder>

QString leadingCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text; // a cluster is at least one unit
    // Look at a window that grows until it holds `count` whole clusters: the boundary
    // finder works out the whole string it is given.
    qsizetype window = std::max<qsizetype>(count * 4, 64);
    for (;;) {
        const bool whole = window >= text.size();
        const qsizetype length = whole ? text.size() : window;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), length);
        qsizetype clusters = 0;
        qsizetype end = 0;
        while (clusters < count) {
            const qsizetype next = finder.toNextBoundary();
            if (next < 0)
                break;
            end = next;
            ++clusters;
        }
        // The last boundary of a window may fall inside a cluster the window cut.
        if (whole || (clusters == count && end < length))
            return text.left(end);
        window *= 2;
    }
}

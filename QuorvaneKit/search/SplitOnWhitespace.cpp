/*
 * Cuts a text into pieces in one walk from left to right, code unit by code unit or, where
 * characters may combine, cluster by cluster. Both walks hand each separator to the same lambda,
 * which cuts the piece, moves the start of the next one and counts the split.
 */
#include "search/SplitOnWhitespace.h"

#include <QTextBoundaryFinder>

namespace {

bool startsWithWhitespace(QStringView cluster)
{
    return !cluster.isEmpty() && QChar::isSpace(cluster.toUcs4().constFirst());
}

bool hasCombiningCandidates(const QString &text)
{
    // Only marks, joiners and the like can glue themselves to a white-space character;
    // text without any of them splits per code unit, which is much cheaper.
    for (const QChar c : text) {
        // A carriage return needs the cluster walk because "\r\n" is one cluster; per code unit it
        // would split twice.
        if (c.unicode() >= 0x300 || c == QLatin1Char('\r'))
            return true;
    }
    return false;
}

} // namespace

QStringList splitOnWhitespace(const QString &text, qsizetype maxSplits, bool omitEmpty)
{
    QStringList pieces;
    qsizetype pieceStart = 0;
    qsizetype splits = 0;

    auto separatorAt = [&](qsizetype start, qsizetype end) {
        // A separator right at the piece's start would leave an empty piece.
        if (omitEmpty && start == pieceStart) {
            pieceStart = end;
            return;
        }
        pieces.append(text.sliced(pieceStart, start - pieceStart));
        pieceStart = end;
        ++splits;
    };

    if (!hasCombiningCandidates(text)) {
        for (qsizetype i = 0; i < text.size() && splits < maxSplits; ++i) {
            if (text.at(i).isSpace())
                separatorAt(i, i + 1);
        }
    } else {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        while (splits < maxSplits) {
            const qsizetype end = finder.toNextBoundary();
            if (end < 0)
                break;
            if (startsWithWhitespace(QStringView(text).sliced(start, end - start)))
                separatorAt(start, end);
            start = end;
        }
    }

    // With `maxSplits` 1, "a  b" gives "a" and " b": the second space stays in the rest.
    if (!omitEmpty || pieceStart < text.size())
        pieces.append(text.sliced(pieceStart));
    return pieces;
}

#pragma once

#include <QList>
#include <QStringView>

// Where each line of a text begins (UTF-16 offsets after every LF, starting with 0),
// and the width of the number ruler it needs. Built from text whose breaks are LF
// (LineBreaks::normalized), so it agrees with the text document's blocks.
struct LineNumberTable
{
    QList<qsizetype> lineStarts{0};

    // The ruler's width before any text was numbered.
    static constexpr int initialThickness = 40;

    static LineNumberTable build(QStringView text);

    qsizetype lineCount() const { return lineStarts.size(); }
    // The 1-based line holding the unit at `offset`.
    qsizetype lineNumber(qsizetype offset) const;
    // 7 px per digit of the line count, plus 24: 31 for 1-9 lines, 38 for 10-99.
    int rulerThickness() const;

    bool operator==(const LineNumberTable &) const = default;
};

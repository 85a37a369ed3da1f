/*
 * Records line starts in one pass and finds an offset's line by binary search.
 */
#include "preview/LineNumberTable.h"

LineNumberTable LineNumberTable::build(QStringView text)
{
    // The table starts out holding 0, so "a\nb\n" gives 0, 2, 4: three lines, the last empty.
    LineNumberTable table;
    const char16_t *u = reinterpret_cast<const char16_t *>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (u[i] == '\n')
            table.lineStarts.append(i + 1);
    }
    return table;
}

qsizetype LineNumberTable::lineNumber(qsizetype offset) const
{
    if (lineStarts.size() < 2)
        return 1;
    qsizetype low = 0;
    qsizetype high = lineStarts.size() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (offset < lineStarts[mid])
            high = mid - 1;
        else
            low = mid;
    }
    return low + 1;
}

int LineNumberTable::rulerThickness() const
{
    int digits = 1;
    for (qsizetype n = lineCount(); n >= 10; n /= 10)
        ++digits;
    return digits * 7 + 24;
}

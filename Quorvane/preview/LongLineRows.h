#pragma once

#include <QList>
#include <QString>

// A text as the preview's document holds it: every line longer than `rowLength` UTF-16
// units is cut into rows of at most that length, each row a document block of its own,
// so no block the document lays out at once is longer than that (a block without a
// place to break takes time in the square of its length to wrap). A cut falls after a
// space in the row's second half where there is one, else between two characters; it
// puts one LF into the shown text and nothing into the text itself.
class LongLineRows
{
public:
    static constexpr qsizetype rowLength = 2048;

    LongLineRows() = default;
    // `text` has LF breaks only (LineBreaks::normalized).
    explicit LongLineRows(const QString &text);

    const QString &text() const { return m_text; }
    // The text with a break at every cut.
    const QString &shown() const { return m_shown; }
    bool hasCuts() const { return !m_breaks.isEmpty(); }

    // The shown position of the unit at `offset` of the text (an offset at a cut is the
    // start of the row after it).
    qsizetype shownPosition(qsizetype offset) const;
    // The offset in the text of shown position `position`; a cut's break maps to the cut.
    qsizetype textOffset(qsizetype position) const;
    // Whether the row that starts at shown position `position` goes on with the line
    // of the row before it.
    bool continuesLine(qsizetype position) const;
    // How many cut breaks stand before shown position `position`.
    qsizetype breaksBefore(qsizetype position) const;

private:
    QString m_text;
    QString m_shown;
    // The shown positions of the breaks put in at the cuts, ascending.
    QList<qsizetype> m_breaks;
};

#pragma once

#include "preview/LineNumberTable.h"

#include <QWidget>

class PreviewTextView;

// The line numbers at the left edge of the text preview: 11 px mono in the tertiary ink,
// right-aligned 8 px from its edge, one per line on the line's first row only (a
// wrapped line's continuation rows get none). Draws nothing else.
class LineNumberRuler final : public QWidget
{
    Q_OBJECT

public:
    explicit LineNumberRuler(PreviewTextView *textView);

    // Rebuilds the line table from LF-broken text and sets the width to match.
    void update(QStringView text);
    using QWidget::update;

    const LineNumberTable &table() const { return m_table; }
    int thickness() const { return m_thickness; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PreviewTextView *m_textView;
    LineNumberTable m_table;
    int m_thickness = LineNumberTable::initialThickness;
};

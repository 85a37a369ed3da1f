/*
 * Measures and draws a button's title with its optional key hint. sizeHint() and paint() use the
 * same fonts, gap and padding, so a change to one must be made in the other or the row no longer
 * fits its button.
 */
#include "design/ButtonLabelRow.h"

#include "design/DesignStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

QFont ButtonLabelRow::keysFont()
{
    return DesignStyle::font(10, QFont::Normal, true);
}

QSize ButtonLabelRow::sizeHint() const
{
    qreal width = QFontMetricsF(titleFont).horizontalAdvance(title);
    if (!keys.isEmpty())
        width += spacing + QFontMetricsF(keysFont()).horizontalAdvance(keys);
    // A title 60.2 wide with a hint 14 wide gives 60.2 + 7 + 14 = 81.2, rounded up to 82, plus 24
    // of padding: 106 by 30.
    return {qCeil(width) + 2 * padding, height};
}

void ButtonLabelRow::paint(QPainter &p, const QRectF &box) const
{
    const qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
    const qreal keysWidth = keys.isEmpty() ? 0 : QFontMetricsF(keysFont()).horizontalAdvance(keys);
    const qreal rowWidth = titleWidth + (keys.isEmpty() ? 0 : spacing + keysWidth);
    // Centred; a button squeezed below its ideal width keeps the title's start visible.
    const qreal left = std::max(box.left() + padding, box.center().x() - rowWidth / 2);
    p.save();
    p.setFont(titleFont);
    p.setPen(titleColor);
    // One pixel more than measured leaves room for rounding, but the box stops at the button's
    // right edge.
    const QRectF titleBox(left, box.top(), std::min(titleWidth + 1, box.right() - left), box.height());
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    if (!keys.isEmpty()) {
        p.setFont(keysFont());
        p.setPen(keysColor);
        p.drawText(QRectF(left + titleWidth + spacing, box.top(), keysWidth + 1, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, keys);
    }
    p.restore();
}

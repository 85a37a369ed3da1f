/*
 * Paints line numbers beside a text view, following its blocks as they are laid out. update builds
 * the table and thickness from the text; painting takes positions and numbers from the view and
 * uses the thickness only to align the labels.
 */
#include "preview/LineNumberRuler.h"

#include "design/AccessibilityHiding.h"
#include "design/DesignStyle.h"
#include "preview/PreviewTextView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

LineNumberRuler::LineNumberRuler(PreviewTextView *textView) : QWidget(textView), m_textView(textView)
{
    setFont(DesignStyle::font(11, QFont::Normal, true));
    // The numbers say nothing a reader of the text needs.
    AccessibilityHiding::hide(this);
}

void LineNumberRuler::update(QStringView text)
{
    m_table = LineNumberTable::build(text);
    m_thickness = m_table.rulerThickness();
    QWidget::update();
}

void LineNumberRuler::paintEvent(QPaintEvent *event)
{
    // An empty document still has one valid block, which the loop below would visit.
    if (m_textView->document()->isEmpty())
        return;
    QPainter p(this);
    p.setFont(font());
    p.setPen(DesignStyle::color(Theme::inkTertiary));
    const QFontMetricsF numberMetrics(font());

    QTextBlock block = m_textView->firstVisibleBlock();
    const QPointF offset = m_textView->contentOffset();
    // Block boxes are in viewport coordinates; this shift between the two widgets' tops brings
    // them into the ruler's.
    const int viewportTop = m_textView->viewport()->geometry().top() - geometry().top();
    while (block.isValid()) {
        const QRectF box = m_textView->blockBoundingGeometry(block).translated(offset);
        const qreal top = box.top() + viewportTop;
        if (top > event->rect().bottom())
            break;
        // Blocks without a number are passed over, but the walk goes on to those below.
        const std::optional<qsizetype> number = m_textView->lineNumberOf(block);
        if (number && block.isVisible() && box.bottom() + viewportTop >= event->rect().top()) {
            const QString label = QString::number(*number);
            const qreal width = numberMetrics.horizontalAdvance(label);
            // On the baseline of the line's first row.
            const QTextLine first = block.layout()->lineCount() > 0 ? block.layout()->lineAt(0) : QTextLine();
            const qreal y = top + (first.isValid() ? first.y() + first.ascent() : numberMetrics.ascent());
            // At thickness 38, a label 14 px wide starts at 38 - 14 - 8 = 16.
            p.drawText(QPointF(m_thickness - width - 8, y), label);
        }
        block = block.next();
    }
}

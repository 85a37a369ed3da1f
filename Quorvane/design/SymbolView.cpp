/*
 * Paints a symbol inside a fixed square, less an inset, resolving its theme colour at each paint.
 * The setters only store a value and ask for a repaint, as none of them affects the widget's size.
 */
#include "design/SymbolView.h"

#include "design/AccessibilityHiding.h"
#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"

#include <QPainter>
#include <QtMath>

SymbolView::SymbolView(Symbol symbol, qreal size, const ThemeColor &color, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_color(color)
{
    setFixedSize(sizeHint());
    AccessibilityHiding::hide(this);
}

void SymbolView::setSymbol(Symbol symbol, const ThemeColor &color)
{
    m_symbol = symbol;
    m_color = color;
    update();
}

void SymbolView::setWeight(qreal weight)
{
    m_weight = weight;
    update();
}

void SymbolView::setInset(qreal inset)
{
    m_inset = inset;
    update();
}

QSize SymbolView::sizeHint() const
{
    const int side = qCeil(m_size);
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The inset shrinks the symbol, not the widget: 20 pixels with an inset of 3 leave 14.
    const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(m_inset, m_inset, m_inset, m_inset));
    SymbolPainter::paint(p, m_symbol, box, DesignStyle::color(m_color), m_weight);
}

/*
 * Gives a palette symbol a square widget of fixed size. The colour is kept as a ThemeColor and
 * resolved through PanelStyle::color in each paintEvent, not once in the constructor.
 */
#include "palette/PaletteSymbolView.h"

#include "palette/PaletteSymbol.h"
#include "preview/AccessibilityHiding.h"
#include "preview/PanelStyle.h"

#include <QPainter>

PaletteSymbolView::PaletteSymbolView(const QString &symbol, int size, const ThemeColor &color, qreal weight,
                                     QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_color(color), m_weight(weight)
{
    setFixedSize(size, size);
    AccessibilityHiding::hide(this);
}

void PaletteSymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    PaletteSymbol::paint(p, m_symbol, QRectF(rect()), PanelStyle::color(m_color), m_weight);
}

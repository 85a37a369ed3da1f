/*
 * Paints a symbol centred in the button, with a thin frame while it has the keyboard focus and
 * fainter while it is pressed.
 */
#include "design/SymbolButton.h"

#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"

#include <QPainter>
#include <QtMath>

SymbolButton::SymbolButton(Symbol symbol, qreal symbolSize, const ThemeColor &tint, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_symbolSize(symbolSize), m_tint(tint)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::setSymbol(Symbol symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

QSize SymbolButton::sizeHint() const
{
    // Rounds up before adding 4 pixels on each side, so a symbol of 12.5 gives 21.
    const int side = qCeil(m_symbolSize) + 8;
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(isDown() ? 0.6 : 1.0);
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesignStyle::color(Theme::stroke), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    // The box keeps the symbol's own size and is moved centre to centre, so a larger button does
    // not enlarge the symbol.
    const QRectF box(QPointF(0, 0), QSizeF(m_symbolSize, m_symbolSize));
    SymbolPainter::paint(p, m_symbol, box.translated(QRectF(rect()).center() - box.center()), DesignStyle::color(m_tint));
}

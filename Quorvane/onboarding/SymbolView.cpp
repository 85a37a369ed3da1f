/*
 * Draws one symbol in a fixed square, resolving its theme colour at each paint.
 */
#include "onboarding/SymbolView.h"

#include "onboarding/OnboardingSymbol.h"

#include <QPainter>
#include <QtMath>

SymbolView::SymbolView(const QString &symbol, qreal size, ThemeColor color, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString &symbol, ThemeColor color)
{
    m_symbol = symbol;
    m_color = color;
    // A repaint is enough, as the size never changes after construction.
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
    // Half a pixel stays free on each side: a 15-pixel widget paints into a 14-pixel box.
    const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(0.5, 0.5, 0.5, 0.5));
    OnboardingSymbol::paint(p, m_symbol, box, SettingsStyle::color(m_color));
}

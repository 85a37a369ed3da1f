/*
 * Draws a rounded bar in the redaction colour, through a static paint that other painting code can
 * call without a widget.
 */
#include "preview/RedactBar.h"

#include "preview/AccessibilityHiding.h"
#include "preview/PanelStyle.h"

#include <QPainter>
#include <QtMath>

RedactBar::RedactBar(qreal width, qreal height, qreal radius, QWidget *parent)
    : QWidget(parent), m_size(width, height), m_radius(radius)
{
    // A widget has whole-pixel sizes, so fractions round up (10.2 gives 11) and the bar is not
    // clipped.
    setFixedSize(qCeil(width), qCeil(height));
    AccessibilityHiding::hide(this);
}

QSize RedactBar::sizeHint() const
{
    return {qCeil(m_size.width()), qCeil(m_size.height())};
}

void RedactBar::paint(QPainter &p, const QRectF &box, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PanelStyle::color(Theme::redaction));
    p.drawRoundedRect(box, radius, radius);
    p.restore();
}

void RedactBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Uses the exact size, not the rounded-up rect().
    paint(p, QRectF(QPointF(0, 0), m_size), m_radius);
}

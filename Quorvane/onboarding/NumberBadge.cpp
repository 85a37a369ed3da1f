/*
 * Paints a short text centred in a thin circle on a fixed square.
 */
#include "onboarding/NumberBadge.h"

#include "design/DesignStyle.h"

#include <QPainter>

NumberBadge::NumberBadge(const QString &number, QWidget *parent) : QWidget(parent), m_number(number)
{
    setFixedSize(16, 16);
}

void NumberBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(DesignStyle::color(Theme::stroke), 1));
    // Half a pixel in, the 1-pixel line lies wholly inside the widget and is not clipped.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(DesignStyle::color(Theme::inkSecondary));
    p.setFont(DesignStyle::font(10, QFont::Medium, true));
    p.drawText(rect(), Qt::AlignCenter, m_number);
}

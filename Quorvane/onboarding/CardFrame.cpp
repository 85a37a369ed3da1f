/*
 * Paints a rounded box from its Look, the border over the fill; a part without a colour is
 * skipped.
 */
#include "onboarding/CardFrame.h"

#include "design/DesignStyle.h"

#include <QPainter>

CardFrame::CardFrame(Look look, QWidget *parent) : QWidget(parent), m_look(look) { }

void CardFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_look.fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesignStyle::color(*m_look.fill, m_look.fillOpacity));
        p.drawRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
    }
    if (m_look.border) {
        QPen pen(DesignStyle::color(*m_look.border, m_look.borderOpacity), 1);
        if (m_look.dashed)
            pen.setDashPattern({4, 3});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A 1-pixel pen straddles its path, so the 0.5 inset keeps the line inside the widget;
        // radius 10 becomes 9.5 to follow the same corner.
        const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(inside, m_look.radius - 0.5, m_look.radius - 0.5);
    }
}

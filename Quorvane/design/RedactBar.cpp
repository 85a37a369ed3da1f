/*
 * Paints a plain rounded bar, either at a given size or as wide as its layout makes it. The static
 * paint also works without the widget and restores the state of the painter it is lent.
 */
#include "design/RedactBar.h"

#include "design/AccessibilityHiding.h"
#include "design/DesignStyle.h"

#include <QPainter>
#include <QtMath>

RedactBar::RedactBar(std::optional<qreal> width, qreal height, qreal radius, QWidget *parent)
    : QWidget(parent), m_width(width), m_height(height), m_radius(radius)
{
    setFixedHeight(qCeil(height));
    if (width)
        setFixedWidth(qCeil(*width));
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AccessibilityHiding::hide(this);
}

QSize RedactBar::sizeHint() const
{
    return {m_width ? qCeil(*m_width) : QWidget::sizeHint().width(), qCeil(m_height)};
}

void RedactBar::paint(QPainter &p, const QRectF &box, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(Theme::redaction));
    p.drawRoundedRect(box, radius, radius);
    p.restore();
}

void RedactBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Drawn at its exact size, not the widget's: a 40.5 px bar sits in a widget rounded up to 41.
    paint(p, m_width ? QRectF(0, 0, *m_width, m_height) : QRectF(rect()), m_radius);
}

/*
 * Paints a filled circle in a theme colour chosen from the level at each paint, so setLevel()
 * needs only to store the value and ask for a repaint.
 */
#include "design/StatusDot.h"

#include "design/DesignStyle.h"

#include <QPainter>

StatusDot::StatusDot(Level level, QWidget *parent) : QWidget(parent), m_level(level)
{
    setFixedSize(8, 8);
}

void StatusDot::setLevel(Level level)
{
    m_level = level;
    update();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    // Level::bad has no test of its own and takes the last branch.
    const ThemeColor role = m_level == Level::ok ? Theme::accent
                            : m_level == Level::warn ? Theme::amber
                                                     : Theme::danger;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(role));
    p.drawEllipse(QRectF(rect()));
}

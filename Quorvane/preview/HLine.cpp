/*
 * Paints a one-pixel horizontal rule in one of two theme colours, chosen by a flag that repaints
 * only when it changes; the widget is kept out of accessibility.
 */
#include "preview/HLine.h"

#include "preview/AccessibilityHiding.h"
#include "preview/PanelStyle.h"

#include <QPainter>

HLine::HLine(bool strong, QWidget *parent) : QWidget(parent), m_strong(strong)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AccessibilityHiding::hide(this);
}

void HLine::setStrong(bool strong)
{
    if (m_strong == strong)
        return;
    m_strong = strong;
    update();
}

void HLine::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), PanelStyle::color(m_strong ? Theme::stroke : Theme::hairline));
}

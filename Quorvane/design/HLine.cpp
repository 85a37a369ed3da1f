/*
 * Fills the whole widget with one theme colour looked up at each paint; the fixed height of 1
 * makes that fill the line.
 */
#include "design/HLine.h"

#include "design/AccessibilityHiding.h"
#include "design/DesignStyle.h"

#include <QPainter>

HLine::HLine(bool strong, QWidget *parent) : QWidget(parent), m_strong(strong)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AccessibilityHiding::hide(this);
}

void HLine::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), DesignStyle::color(m_strong ? Theme::stroke : Theme::hairline));
}

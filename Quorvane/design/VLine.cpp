/*
 * Fills its one pixel wide rectangle with the hairline colour, resolved at each paint so that it
 * follows the appearance.
 */
#include "design/VLine.h"

#include "design/AccessibilityHiding.h"
#include "design/DesignStyle.h"

#include <QPainter>

VLine::VLine(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    AccessibilityHiding::hide(this);
}

void VLine::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), DesignStyle::color(Theme::hairline));
}

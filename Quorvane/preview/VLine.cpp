/*
 * Paints a vertical line by filling a widget one pixel wide, which grows in height with its
 * layout.
 */
#include "preview/VLine.h"

#include "preview/AccessibilityHiding.h"
#include "preview/PanelStyle.h"

#include <QPainter>

VLine::VLine(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    AccessibilityHiding::hide(this);
}

void VLine::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), PanelStyle::color(Theme::hairline));
}

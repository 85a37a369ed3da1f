/*
 * Fixes its height, lets the layout stretch its width and looks up the colour at each paint.
 */
#include "settings/Hairline.h"

#include "settings/SettingsStyle.h"

#include <QPainter>

Hairline::Hairline(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), SettingsStyle::color(Theme::hairline));
}

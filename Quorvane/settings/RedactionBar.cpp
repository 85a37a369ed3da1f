/*
 * Paints a filled, rounded bar without an outline; its width is fixed or left to the layout once,
 * at construction, and its colour is looked up at each paint.
 */
#include "settings/RedactionBar.h"

#include "settings/SettingsStyle.h"

#include <QPainter>

RedactionBar::RedactionBar(std::optional<int> width, int height, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(height);
    if (width)
        setFixedWidth(*width);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RedactionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(SettingsStyle::color(Theme::redaction));
    p.drawRoundedRect(QRectF(rect()), 3, 3);
}

/*
 * Shows plain text in a theme colour. The label's palette holds a resolved colour, not the theme
 * entry, so applyColor() resolves it again at construction, on setColor() and after a change of
 * appearance.
 */
#include "design/ThemedLabel.h"

#include "design/DesignStyle.h"

ThemedLabel::ThemedLabel(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent)
    : QLabel(text, parent), m_color(color)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    applyColor();
    connect(&Theme::shared(), &Theme::appearanceChanged, this, &ThemedLabel::applyColor);
}

void ThemedLabel::setColor(const ThemeColor &color, qreal opacity)
{
    m_color = color;
    m_opacity = opacity;
    applyColor();
}

void ThemedLabel::applyColor()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, DesignStyle::color(m_color, m_opacity));
    setPalette(pal);
}

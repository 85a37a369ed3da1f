/*
 * Shows plain text in a theme colour and opacity, which setColor and the theme's appearance signal
 * both bring into the palette through applyColor.
 */
#include "preview/PanelLabel.h"

#include "preview/PanelStyle.h"

PanelLabel::PanelLabel(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent)
    : QLabel(text, parent), m_color(color)
{
    setFont(font);
    // Markup in the text is shown as it stands, not interpreted.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    applyColor();
    connect(&Theme::shared(), &Theme::appearanceChanged, this, &PanelLabel::applyColor);
}

void PanelLabel::setColor(const ThemeColor &color, qreal opacity)
{
    m_color = color;
    m_opacity = opacity;
    applyColor();
}

void PanelLabel::applyColor()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, PanelStyle::color(m_color, m_opacity));
    setPalette(pal);
}

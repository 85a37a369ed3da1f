/*
 * Keeps the text colour in the label's own palette and writes it again whenever the colour or the
 * theme's appearance changes.
 */
#include "settings/ThemedLabel.h"


ThemedLabel::ThemedLabel(const QString &text, const QFont &font, ThemeColor color, QWidget *parent)
    : QLabel(text, parent), m_color(color)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    applyColor();
    connect(&Theme::shared(), &Theme::appearanceChanged, this, &ThemedLabel::applyColor);
}

void ThemedLabel::setColor(ThemeColor color)
{
    m_color = color;
    applyColor();
}

void ThemedLabel::applyColor()
{
    // Starts from the current palette so that only the text role changes.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, SettingsStyle::color(m_color));
    setPalette(p);
}

#pragma once

#include "settings/SettingsStyle.h"

#include <QLabel>

// A text in one font and one theme colour, recoloured when the appearance changes.
class ThemedLabel final : public QLabel
{
    Q_OBJECT

public:
    ThemedLabel(const QString &text, const QFont &font, ThemeColor color, QWidget *parent = nullptr);

    void setColor(ThemeColor color);
    ThemeColor color() const { return m_color; }

private:
    void applyColor();

    ThemeColor m_color;
};

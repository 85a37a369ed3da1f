#pragma once

#include "design/ThemeColor.h"

#include <QLabel>

// A text in one font and one theme colour (at an opacity), recoloured when the
// appearance changes. Plain text only, not selectable unless a caller says so.
class ThemedLabel final : public QLabel
{
    Q_OBJECT

public:
    ThemedLabel(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent = nullptr);

    void setColor(const ThemeColor &color, qreal opacity = 1.0);
    ThemeColor color() const { return m_color; }

private:
    void applyColor();

    ThemeColor m_color;
    qreal m_opacity = 1.0;
};

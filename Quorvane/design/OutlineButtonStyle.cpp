/*
 * Builds variants of a button style: panel starts from the struct's defaults, tinted from a copy
 * of the style it is called on, which stays unchanged.
 */
#include "design/OutlineButtonStyle.h"

OutlineButtonStyle OutlineButtonStyle::panel()
{
    OutlineButtonStyle style;
    style.height = 30;
    style.keysGap = 7;
    // Measured at the middle of the 1 px pen; the outer edge has 7.
    style.radius = 6.5;
    style.squeezable = true;
    style.pressedFill = Theme::fillSoft;
    style.pressedFillToEdge = true;
    style.pressedOpacity = 0.7;
    style.focusRing = false;
    style.keyCap = std::nullopt;
    return style;
}

OutlineButtonStyle OutlineButtonStyle::tinted(ThemeColor color, qreal opacity) const
{
    OutlineButtonStyle style = *this;
    style.tint = color;
    style.stroke = color;
    style.strokeOpacity = opacity;
    return style;
}

/*
 * Chooses a light or a dark ink for the tray glyph. backgroundIn averages the corners of a screen
 * sample, and forBackground takes the ink with more contrast against such a colour; forAppearance
 * decides without a sample.
 */
#include "statusmenu/TrayGlyphInk.h"

#include <cmath>

namespace {

const QColor lightInk(0xf2, 0xf2, 0xf2);
const QColor darkInk(0x1c, 0x1c, 0x1e);

double luminance(const QColor &colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

} // namespace

QColor TrayGlyphInk::forAppearance(Appearance panel)
{
    return panel == Appearance::dark ? lightInk : darkInk;
}

QColor TrayGlyphInk::forBackground(const QColor &background)
{
    // Against white the light ink reaches about 1.1 and the dark one about 17, so dark wins. A tie
    // goes to light.
    return contrast(lightInk, background) >= contrast(darkInk, background) ? lightInk : darkInk;
}

double TrayGlyphInk::contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the arguments does not matter. Black against white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::optional<QColor> TrayGlyphInk::backgroundIn(const QImage &iconArea)
{
    // Below two pixels a side the corners would coincide; a null image has size 0 and ends here
    // too.
    if (iconArea.width() < 2 || iconArea.height() < 2)
        return std::nullopt;
    const int right = iconArea.width() - 1;
    const int bottom = iconArea.height() - 1;
    double red = 0, green = 0, blue = 0;
    for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
        const QColor pixel = iconArea.pixelColor(corner);
        if (pixel.alpha() != 255)
            return std::nullopt;
        red += pixel.redF();
        green += pixel.greenF();
        blue += pixel.blueF();
    }
    return QColor::fromRgbF(float(red / 4), float(green / 4), float(blue / 4));
}

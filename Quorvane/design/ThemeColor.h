#pragma once

#include "design/Appearance.h"

#include <QColor>
#include <QRgb>

// One named colour of the theme: an sRGB value and opacity for each appearance.
struct ThemeColor
{
    QRgb dark = 0;
    double darkOpacity = 1.0;
    QRgb light = 0;
    double lightOpacity = 1.0;

    QColor resolve(Appearance appearance) const
    {
        const bool isDark = appearance == Appearance::dark;
        QColor color = QColor::fromRgb(isDark ? dark : light);
        color.setAlphaF(static_cast<float>(isDark ? darkOpacity : lightOpacity));
        return color;
    }

    // The colour in the application's current appearance; views call it while painting,
    // so a change of appearance needs no rebuilt colours.
    QColor operator()() const;

    constexpr bool operator==(const ThemeColor &) const = default;
};

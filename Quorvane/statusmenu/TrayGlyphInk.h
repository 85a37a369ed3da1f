#pragma once

#include "design/Appearance.h"

#include <QColor>
#include <QImage>

#include <optional>

// The colour of the tray glyph where the tray does not recolour it itself: the light or
// the dark ink, whichever stands out more against the tray behind the icon. Either one
// reaches at least 3:1 against any background.
class TrayGlyphInk
{
public:
    // Without a sample of the tray: the desktop's appearance stands for the tray's.
    static QColor forAppearance(Appearance panel);
    static QColor forBackground(const QColor &background);
    // The WCAG contrast ratio of two opaque colours, from 1 to 21.
    static double contrast(const QColor &a, const QColor &b);
    // The tray's colour in a picture of the icon's place on screen: the mean of its
    // corners, which the glyph never covers. None when they are not opaque (nothing
    // readable there).
    static std::optional<QColor> backgroundIn(const QImage &iconArea);
};

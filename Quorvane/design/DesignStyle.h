#pragma once

#include "design/Theme.h"
#include "design/ThemeColor.h"

#include <QColor>
#include <QFont>

// Fonts and colours of the design, in device-independent pixels. The theme repaints
// every widget when the appearance changes, so painting code asks here each time.
namespace DesignStyle {

// The theme colour in the current appearance, at `opacity` times its own alpha.
QColor color(const ThemeColor &role, qreal opacity = 1.0);

// The desktop's general font (or its fixed font) at `pixelSize` and `weight`.
// Fractional sizes of the design (10.5, 11.5, 12.5) round to whole pixels.
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);

} // namespace DesignStyle

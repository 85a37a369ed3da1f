/*
 * Looks up the theme colour or desktop font on each call, then applies the opacity or size asked
 * for.
 */
#include "design/DesignStyle.h"

#include <QFontDatabase>

namespace DesignStyle {

QColor color(const ThemeColor &role, qreal opacity)
{
    QColor c = role();
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

QFont font(qreal pixelSize, QFont::Weight weight, bool monospaced)
{
    QFont f = QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    // Qt rejects pixel sizes below 1, hence the floor; 12.5 becomes 13.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

} // namespace DesignStyle

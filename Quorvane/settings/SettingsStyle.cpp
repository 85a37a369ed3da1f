#include "settings/SettingsStyle.h"

#include <QFontDatabase>

namespace SettingsStyle {

QColor color(const ThemeColor &role, qreal opacity)
{
    QColor c = role();
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QFont font(qreal pixelSize, QFont::Weight weight, bool monospaced)
{
    QFont f = QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    // Fractional sizes of the design (12.5, 11.5, 10.5) round to whole pixels.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

} // namespace SettingsStyle

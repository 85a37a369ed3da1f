#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The symbols of the action palette, drawn with lines so they need no icon theme:
// "chevron.right", "arrow.right" and the transform groups' "curlybraces", "lock.open",
// "clock", "number.square", "link", "textformat.abc", "list.bullet", "textformat" and
// "wand.and.stars".
namespace PaletteSymbol {

// Draws `symbol` centred in `box` in `color`, with strokes of `weight` times the usual
// width (bold symbols); an unknown name draws nothing.
void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color, qreal weight = 1.0);
bool isKnown(const QString &symbol);

} // namespace PaletteSymbol

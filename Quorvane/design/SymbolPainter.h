#pragma once

#include "design/Symbol.h"

#include <QColor>
#include <QRectF>

class QPainter;

// Draws the symbols with lines and fills, so they need no icon theme.
namespace SymbolPainter {

// Draws `symbol` centred in `box` in `color`, with strokes of `weight` times the
// symbol's usual width (bold symbols).
void paint(QPainter &painter, Symbol symbol, const QRectF &box, const QColor &color, qreal weight = 1.0);

} // namespace SymbolPainter

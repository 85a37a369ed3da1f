#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The symbols the panel shows, drawn with lines so they need no icon theme:
// "photo", "text.justify.left", "arrow.left.and.right", "lock", "magnifyingglass",
// "doc.on.clipboard", "tray", "exclamationmark.triangle" and "checkmark.shield".
namespace PanelSymbol {

// Draws `symbol` centred in `box` in `color`; an unknown name draws nothing.
void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color);
bool isKnown(const QString &symbol);

} // namespace PanelSymbol

#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The symbols of the panel's own views, drawn with lines so they need no icon theme:
// the rail's "square.stack.3d.up", "textformat",
// "chevron.left.forwardslash.chevron.right", "link", "photo", "doc",
// "exclamationmark.shield"; "magnifyingglass"; the list's "key.fill", "pin.fill",
// "clock", "number"; the locked screen's "lock.shield.fill".
namespace PanelViewSymbol {
// Draws `symbol` centred in `box` in `color`; an unknown name draws nothing.
void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color);
} // namespace PanelViewSymbol

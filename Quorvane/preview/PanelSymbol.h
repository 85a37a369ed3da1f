#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The symbols of the panel and its preview, drawn with lines so they need no icon
// theme: "photo", "text.justify.left", "arrow.left.and.right", "lock", "magnifyingglass",
// "doc.on.clipboard", "tray", "exclamationmark.triangle", "checkmark.shield",
// "pause.circle"; the rail's "square.stack.3d.up", "textformat",
// "chevron.left.forwardslash.chevron.right", "link", "doc", "exclamationmark.shield";
// the list's "key.fill", "pin.fill", "clock", "number"; the locked screen's
// "lock.shield.fill".
namespace PanelSymbol {

// Draws `symbol` centred in `box` in `color`; an unknown name draws nothing.
void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color);
bool isKnown(const QString &symbol);

} // namespace PanelSymbol

#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The few symbols the settings window and the walkthrough show, drawn with lines so
// they need no icon theme: "gearshape", "clock.arrow.circlepath", "checkmark.shield",
// "curlybraces", "keyboard", "lock", "info.circle", "checkmark", "cursorarrow", "plus", "xmark",
// "magnifyingglass" and "app.dashed".
namespace SettingsSymbol {
// Draws `symbol` centred in `box` in `color`; an unknown name draws nothing.
void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color);
} // namespace SettingsSymbol

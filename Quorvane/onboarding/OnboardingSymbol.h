#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// The symbols of the walkthrough, drawn with lines and fills so they need no icon
// theme: "shield.lefthalf.filled", "icloud.slash", "lock.fill", "eye.slash", "clock",
// "checkmark", "checkmark.circle.fill", "exclamationmark.triangle.fill",
// "xmark.octagon.fill", "minus.circle", "arrow.right", "chevron.left", "doc.on.doc",
// "key.fill", "checkmark.shield.fill" and "circle.dashed".
namespace OnboardingSymbol {
// Draws `symbol` centred in `box` in `color`; an unknown name draws nothing.
void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color);
} // namespace OnboardingSymbol

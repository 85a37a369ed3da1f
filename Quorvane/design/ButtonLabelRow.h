#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

// The label of the filled and outlined panel buttons: the title, then an optional key
// hint in 10 px mono 7 px after it, centred in the button with 12 px on either side.
struct ButtonLabelRow
{
    QString title;
    QFont titleFont;
    QString keys; // empty: no hint
    QColor titleColor;
    QColor keysColor;

    static constexpr int height = 30;
    static constexpr int padding = 12;
    static constexpr int spacing = 7;

    static QFont keysFont();
    QSize sizeHint() const;
    void paint(QPainter &painter, const QRectF &box) const;
};

/*
 * Draws the palette's symbols by name as vector strokes or short text. paint() sets up one pen and
 * a small coordinate system scaled to the box, and a chain of name comparisons then picks the
 * shape. isKnown() answers from a list of its own, so a symbol added to one must be added to the
 * other.
 */
#include "palette/PaletteSymbol.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace PaletteSymbol {

bool isKnown(const QString &symbol)
{
    // Names are matched whole and with their case, as paint() does.
    static const QStringList known{"chevron.right", "arrow.right",    "curlybraces", "lock.open",
                                   "clock",         "number.square",  "link",        "textformat.abc",
                                   "list.bullet",   "textformat",     "wand.and.stars"};
    return known.contains(symbol);
}

void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color, qreal weight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so a shape keeps its proportions in a box that is not
    // square.
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // The stroke grows with the symbol but starts from at least 1.1: a size of 22 gives 2, a size
    // of 11 gives 1.1 rather than 1. The weight multiplies the result, so a weight below 1 can
    // still go under 1.1.
    const qreal line = std::max<qreal>(1.1, s / 11) * weight;
    painter.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Shapes are given from -1 to 1 around the centre, with y growing downwards. In a box of 16 by
    // 12, s is 12 and at(1, 0) lies 6 to the right of the centre.
    const auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s / 2, c.y() + y * s / 2); };
    const auto rectAt = [&](qreal x1, qreal y1, qreal x2, qreal y2) { return QRectF(at(x1, y1), at(x2, y2)); };
    // Letters drawn as text, for the symbols that are letters.
    const auto letters = [&](const QString &text, qreal size, QFont::Weight fontWeight) {
        QFont font = painter.font();
        // QFont takes no pixel size below 1, so a tiny box still gets 1.
        font.setPixelSize(std::max(1, qRound(size)));
        font.setWeight(fontWeight);
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, text);
    };

    if (symbol == QLatin1String("chevron.right")) {
        painter.drawPolyline(QList<QPointF>{at(-0.3, -0.75), at(0.4, 0), at(-0.3, 0.75)});
    } else if (symbol == QLatin1String("arrow.right")) {
        painter.drawLine(at(-0.8, 0), at(0.8, 0));
        painter.drawPolyline(QList<QPointF>{at(0.2, -0.55), at(0.8, 0), at(0.2, 0.55)});
    } else if (symbol == QLatin1String("curlybraces")) {
        // One outline serves both braces: side mirrors it, with -1 putting the tip at x -0.85 and
        // 1 at 0.85.
        for (const qreal side : {-1.0, 1.0}) {
            QPainterPath brace;
            brace.moveTo(at(side * 0.3, -0.85));
            brace.cubicTo(at(side * 0.55, -0.85), at(side * 0.5, -0.5), at(side * 0.5, -0.25));
            brace.cubicTo(at(side * 0.5, -0.05), at(side * 0.6, 0), at(side * 0.85, 0));
            brace.cubicTo(at(side * 0.6, 0), at(side * 0.5, 0.05), at(side * 0.5, 0.25));
            brace.cubicTo(at(side * 0.5, 0.5), at(side * 0.55, 0.85), at(side * 0.3, 0.85));
            painter.drawPath(brace);
        }
        // The braces open towards the middle.
    } else if (symbol == QLatin1String("lock.open")) {
        painter.drawRoundedRect(rectAt(-0.65, -0.05, 0.55, 0.85), s * 0.08, s * 0.08);
        QPainterPath shackle;
        shackle.moveTo(at(0.3, -0.05));
        shackle.lineTo(at(0.3, -0.4));
        // The arc starts at the left of its rectangle and sweeps clockwise over the top to the
        // right. The leg after it stops at y -0.3, above the body's top edge at -0.05, which is
        // what makes the lock look open.
        shackle.arcTo(rectAt(0.3, -0.9, 0.9, -0.1), 180, -180);
        shackle.lineTo(at(0.9, -0.3));
        painter.drawPath(shackle);
    } else if (symbol == QLatin1String("clock")) {
        painter.drawEllipse(c, s * 0.45, s * 0.45);
        painter.drawPolyline(QList<QPointF>{at(0, -0.5), at(0, 0), at(0.35, 0.2)});
    } else if (symbol == QLatin1String("number.square")) {
        painter.drawRoundedRect(rectAt(-0.85, -0.85, 0.85, 0.85), s * 0.18, s * 0.18);
        painter.drawLine(at(-0.15, -0.5), at(-0.3, 0.5));
        painter.drawLine(at(0.3, -0.5), at(0.15, 0.5));
        painter.drawLine(at(-0.5, -0.18), at(0.5, -0.18));
        painter.drawLine(at(-0.55, 0.18), at(0.45, 0.18));
    } else if (symbol == QLatin1String("link")) {
        painter.save();
        // Moving the centre to the origin and back makes the turn happen around the box's centre,
        // not around the painter's origin.
        painter.translate(c);
        painter.rotate(-45);
        painter.translate(-c);
        painter.drawRoundedRect(rectAt(-0.9, -0.28, 0.15, 0.28), s * 0.14, s * 0.14);
        painter.drawRoundedRect(rectAt(-0.15, -0.28, 0.9, 0.28), s * 0.14, s * 0.14);
        painter.restore();
    } else if (symbol == QLatin1String("textformat.abc")) {
        letters(QStringLiteral("abc"), s * 0.72, QFont::DemiBold);
    } else if (symbol == QLatin1String("textformat")) {
        letters(QStringLiteral("Aa"), s * 0.8, QFont::DemiBold);
    } else if (symbol == QLatin1String("list.bullet")) {
        for (const qreal y : {-0.55, 0.0, 0.55}) {
            // With the round cap, a point comes out as a dot as wide as the stroke.
            painter.drawPoint(at(-0.75, y));
            painter.drawLine(at(-0.35, y), at(0.85, y));
        }
    } else if (symbol == QLatin1String("wand.and.stars")) {
        painter.drawLine(at(-0.8, 0.8), at(0.25, -0.25));
        for (const QPointF &star : {QPointF(0.55, -0.6), QPointF(-0.35, -0.6), QPointF(0.6, 0.35)}) {
            // Just the star at (0.55, -0.6) meets both conditions and gets the arm length 0.25;
            // the other two get 0.15.
            const qreal r = star.x() > 0.5 && star.y() < 0 ? 0.25 : 0.15;
            painter.drawLine(at(star.x() - r, star.y()), at(star.x() + r, star.y()));
            painter.drawLine(at(star.x(), star.y() - r), at(star.x(), star.y() + r));
        }
    }
    // Gives the caller back its pen, brush and render hints, and the font that letters() may have
    // changed.
    painter.restore();
}

} // namespace PaletteSymbol

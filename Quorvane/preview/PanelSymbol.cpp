/*
 * Draws small line symbols chosen by name. paint sets up a pen and a coordinate grid scaled to the
 * box, then a chain of name tests picks the strokes; the two shield symbols with a mark and the
 * filled one share one outline. The painter's state is saved at the start and restored at the end,
 * so a branch may change pen and brush freely.
 */
#include "preview/PanelSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QtMath>

namespace PanelSymbol {

// The list stands apart from the chain of names in paint: a symbol added to one has to be added to
// the other, or isKnown and the drawing disagree.
bool isKnown(const QString &symbol)
{
    static const QStringList known{"photo", "text.justify.left", "arrow.left.and.right", "lock",
                                   "magnifyingglass", "doc.on.clipboard", "tray", "exclamationmark.triangle",
                                   "checkmark.shield", "square.stack.3d.up", "textformat",
                                   "chevron.left.forwardslash.chevron.right", "link", "doc",
                                   "exclamationmark.shield", "key.fill", "pin.fill", "clock", "number",
                                   "lock.shield.fill", "pause.circle"};
    return known.contains(symbol);
}

void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so a symbol keeps its proportions in an oblong box and sits
    // in its middle.
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // The pen grows with the symbol but stays at least 1.2 wide: a side of 22 gives 2, a side of
    // 11 would give 1 and is raised to 1.2.
    const qreal line = std::max<qreal>(1.2, s / 11);
    painter.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Maps a grid running from -1 to 1 both ways, y downwards, onto the centred square. In a 20 x
    // 20 box at the origin, at(0.5, -0.5) is (15, 5). Radii below are given in s instead, so s *
    // 0.1 spans 0.2 of the grid.
    const auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s / 2, c.y() + y * s / 2); };
    const auto rectAt = [&](qreal x1, qreal y1, qreal x2, qreal y2) { return QRectF(at(x1, y1), at(x2, y2)); };
    // The outline runs from the top point down the right side to the tip and back up the left;
    // closing it draws the last edge to the top.
    const auto shield = [&] {
        QPainterPath path;
        path.moveTo(at(0, -0.92));
        path.lineTo(at(0.78, -0.62));
        path.cubicTo(at(0.78, 0.3), at(0.42, 0.7), at(0, 0.94));
        path.cubicTo(at(-0.42, 0.7), at(-0.78, 0.3), at(-0.78, -0.62));
        path.closeSubpath();
        return path;
    };

    if (symbol == QLatin1String("photo")) {
        painter.drawRoundedRect(rectAt(-0.9, -0.7, 0.9, 0.7), s * 0.1, s * 0.1);
        painter.drawPolyline(QList<QPointF>{at(-0.75, 0.55), at(-0.25, -0.05), at(0.1, 0.3), at(0.35, 0.1),
                                            at(0.75, 0.55)});
        painter.drawEllipse(at(0.4, -0.35), s * 0.07, s * 0.07);
    } else if (symbol == QLatin1String("text.justify.left")) {
        // The last line stops at 0.2, like the short end of a paragraph.
        for (const auto &[y, right] : {std::pair{-0.6, 0.8}, {-0.2, 0.8}, {0.2, 0.8}, {0.6, 0.2}})
            painter.drawLine(at(-0.8, y), at(right, y));
    } else if (symbol == QLatin1String("arrow.left.and.right")) {
        painter.drawLine(at(-0.85, 0), at(0.85, 0));
        painter.drawPolyline(QList<QPointF>{at(-0.5, -0.35), at(-0.85, 0), at(-0.5, 0.35)});
        painter.drawPolyline(QList<QPointF>{at(0.5, -0.35), at(0.85, 0), at(0.5, 0.35)});
    } else if (symbol == QLatin1String("lock")) {
        painter.drawRoundedRect(rectAt(-0.65, -0.1, 0.65, 0.85), s * 0.08, s * 0.08);
        QPainterPath shackle;
        shackle.moveTo(at(-0.4, -0.1));
        shackle.lineTo(at(-0.4, -0.45));
        // Starts at the left end of the oval (180 degrees) and sweeps clockwise over the top to
        // the right end, at (0.4, -0.45), from where the right leg goes down. A positive sweep
        // would bulge downwards.
        shackle.arcTo(rectAt(-0.4, -0.85, 0.4, -0.05), 180, -180);
        shackle.lineTo(at(0.4, -0.1));
        painter.drawPath(shackle);
    } else if (symbol == QLatin1String("magnifyingglass")) {
        painter.drawEllipse(at(-0.15, -0.15), s * 0.3, s * 0.3);
        // The ring's radius is 0.6 on the grid, so on the diagonal its edge lies near -0.15 + 0.6
        // * 0.707 = 0.27; the handle begins just there.
        painter.drawLine(at(0.28, 0.28), at(0.8, 0.8));
    } else if (symbol == QLatin1String("doc.on.clipboard")) {
        painter.drawRoundedRect(rectAt(-0.65, -0.7, 0.65, 0.9), s * 0.08, s * 0.08);
        painter.drawRoundedRect(rectAt(-0.3, -0.88, 0.3, -0.58), s * 0.05, s * 0.05);
        for (qreal y : {-0.2, 0.15, 0.5})
            painter.drawLine(at(-0.35, y), at(0.35, y));
    } else if (symbol == QLatin1String("tray")) {
        QPainterPath tray;
        tray.moveTo(at(-0.9, 0.1));
        tray.lineTo(at(-0.6, -0.6));
        tray.lineTo(at(0.6, -0.6));
        tray.lineTo(at(0.9, 0.1));
        tray.lineTo(at(0.9, 0.7));
        tray.lineTo(at(-0.9, 0.7));
        tray.closeSubpath();
        painter.drawPath(tray);
        painter.drawPolyline(QList<QPointF>{at(-0.9, 0.1), at(-0.35, 0.1), at(-0.25, 0.3), at(0.25, 0.3),
                                            at(0.35, 0.1), at(0.9, 0.1)});
    } else if (symbol == QLatin1String("exclamationmark.triangle")) {
        painter.drawPolygon(QList<QPointF>{at(0, -0.85), at(0.92, 0.75), at(-0.92, 0.75)});
        painter.drawLine(at(0, -0.3), at(0, 0.2));
        // A point drawn with the round-capped pen comes out as a dot as wide as the line.
        painter.drawPoint(at(0, 0.48));
    } else if (symbol == QLatin1String("checkmark.shield")) {
        painter.drawPath(shield());
        painter.drawPolyline(QList<QPointF>{at(-0.32, 0.0), at(-0.07, 0.25), at(0.35, -0.25)});
    } else if (symbol == QLatin1String("square.stack.3d.up")) {
        QPainterPath top;
        top.moveTo(at(0, -0.85));
        top.lineTo(at(0.8, -0.45));
        top.lineTo(at(0, -0.05));
        top.lineTo(at(-0.8, -0.45));
        top.closeSubpath();
        painter.drawPath(top);
        // The lower two layers show just their front edges, each 0.4 further down, as if covered
        // by the one above.
        painter.drawPolyline(QList<QPointF>{at(-0.8, -0.05), at(0, 0.35), at(0.8, -0.05)});
        painter.drawPolyline(QList<QPointF>{at(-0.8, 0.35), at(0, 0.75), at(0.8, 0.35)});
    } else if (symbol == QLatin1String("textformat")) {
        painter.drawPolyline(QList<QPointF>{at(-0.9, 0.6), at(-0.5, -0.6), at(-0.1, 0.6)});
        painter.drawLine(at(-0.72, 0.15), at(-0.28, 0.15));
        painter.drawEllipse(rectAt(0.15, -0.05, 0.75, 0.6));
        painter.drawLine(at(0.75, -0.1), at(0.75, 0.6));
    } else if (symbol == QLatin1String("chevron.left.forwardslash.chevron.right")) {
        painter.drawPolyline(QList<QPointF>{at(-0.45, -0.5), at(-0.9, 0), at(-0.45, 0.5)});
        painter.drawPolyline(QList<QPointF>{at(0.45, -0.5), at(0.9, 0), at(0.45, 0.5)});
        painter.drawLine(at(0.2, -0.7), at(-0.2, 0.7));
    } else if (symbol == QLatin1String("link")) {
        painter.save();
        // Moves the centre to the origin, turns, and moves it back, so the symbol turns about its
        // own middle and not the painter's origin. The turn is anticlockwise, which lifts the
        // right end.
        painter.translate(c);
        painter.rotate(-45);
        painter.translate(-c);
        // The two links overlap between -0.1 and 0.1, which makes them look joined.
        painter.drawRoundedRect(rectAt(-0.95, -0.3, 0.1, 0.3), s * 0.15, s * 0.15);
        painter.drawRoundedRect(rectAt(-0.1, -0.3, 0.95, 0.3), s * 0.15, s * 0.15);
        painter.restore();
    } else if (symbol == QLatin1String("doc")) {
        QPainterPath page;
        page.moveTo(at(-0.6, -0.9));
        page.lineTo(at(0.25, -0.9));
        page.lineTo(at(0.65, -0.5));
        page.lineTo(at(0.65, 0.9));
        page.lineTo(at(-0.6, 0.9));
        page.closeSubpath();
        painter.drawPath(page);
        painter.drawPolyline(QList<QPointF>{at(0.25, -0.9), at(0.25, -0.5), at(0.65, -0.5)});
    } else if (symbol == QLatin1String("exclamationmark.shield")) {
        painter.drawPath(shield());
        painter.drawLine(at(0, -0.45), at(0, 0.15));
        // The dot is 1.3 times as thick as the stroke above it, so it does not look thinner than
        // the line. The pen needs no reset, as the restore at the end brings back the caller's.
        painter.setPen(QPen(color, line * 1.3, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(at(0, 0.45));
    } else if (symbol == QLatin1String("key.fill")) {
        // The fill is for the round head; the shaft and the tooth are bare lines.
        painter.setBrush(color);
        painter.drawEllipse(at(-0.45, -0.2), s * 0.22, s * 0.22);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(at(-0.2, 0.05), at(0.75, 0.85));
        painter.drawLine(at(0.45, 0.6), at(0.7, 0.35));
    } else if (symbol == QLatin1String("pin.fill")) {
        painter.setBrush(color);
        QPainterPath head;
        head.moveTo(at(-0.45, -0.85));
        head.lineTo(at(0.45, -0.85));
        head.lineTo(at(0.3, -0.2));
        head.lineTo(at(0.6, 0.15));
        head.lineTo(at(-0.6, 0.15));
        head.lineTo(at(-0.3, -0.2));
        head.closeSubpath();
        painter.drawPath(head);
        painter.drawLine(at(0, 0.15), at(0, 0.9));
    } else if (symbol == QLatin1String("clock")) {
        // A radius of 0.45 s plus half the pen, s / 22, comes to just under s / 2, so at sizes
        // where the pen is not raised to its minimum the stroke stays inside the box.
        painter.drawEllipse(c, s * 0.45, s * 0.45);
        painter.drawPolyline(QList<QPointF>{at(0, -0.55), at(0, 0), at(0.35, 0.2)});
    } else if (symbol == QLatin1String("number")) {
        // Both uprights lean by the same 0.2, and the crossbars are shifted against each other to
        // follow the slant.
        painter.drawLine(at(-0.2, -0.8), at(-0.4, 0.8));
        painter.drawLine(at(0.4, -0.8), at(0.2, 0.8));
        painter.drawLine(at(-0.75, -0.3), at(0.8, -0.3));
        painter.drawLine(at(-0.8, 0.3), at(0.75, 0.3));
    } else if (symbol == QLatin1String("lock.shield.fill")) {
        // Without an outline the cut-outs keep their full width; a stroke would run along their
        // edges and narrow them.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath filled = shield();
        // The lock is cut out of the filled shield.
        QPainterPath lock;
        lock.addRoundedRect(rectAt(-0.33, -0.05, 0.33, 0.5), s * 0.04, s * 0.04);
        QPainterPath shackle;
        shackle.addEllipse(rectAt(-0.22, -0.42, 0.22, 0.12));
        QPainterPath hole;
        hole.addEllipse(rectAt(-0.12, -0.31, 0.12, 0.01));
        // The shackle is subtracted as a ring, so the area within it stays filled. The ring
        // reaches down to 0.12, past the body's top at -0.05, which joins both cuts into one lock
        // shape.
        filled = filled.subtracted(lock).subtracted(shackle.subtracted(hole));
        painter.drawPath(filled);
    } else if (symbol == QLatin1String("pause.circle")) {
        painter.drawEllipse(c, s * 0.45, s * 0.45);
        painter.drawLine(at(-0.18, -0.35), at(-0.18, 0.35));
        painter.drawLine(at(0.18, -0.35), at(0.18, 0.35));
    }
    painter.restore();
}

} // namespace PanelSymbol
